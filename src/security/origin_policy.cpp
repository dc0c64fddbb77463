#include "security/origin_policy.h"

#include "security/url_host.h"

namespace corvane::security {

bool IsLocalHost(std::string_view host) {
  return host == "::1" || host == "127.0.0.1" || host == "localhost";
}

OriginPolicy::OriginPolicy(const config::Config& cfg, OriginStore& store) : store_(store) {
  patterns_.reserve(cfg.AllowedOrigins.size());
  for (const std::string& p : cfg.AllowedOrigins) patterns_.push_back(Glob::Compile(p));
}

bool OriginPolicy::Preconfigured(std::string_view origin) const {
  for (const std::optional<Glob>& g : patterns_) {
    if (g && g->Match(origin)) return true;
  }
  return false;
}

OriginPolicy::ByRule OriginPolicy::DecideByRule(const std::string& origin) const {
  if (origin.empty()) return ByRule::kAllowed;
  Result<std::string> host = OriginHost(origin);
  if (!host.ok()) return ByRule::kRefused;
  if (IsLocalHost(host.value()) || Preconfigured(origin)) return ByRule::kAllowed;
  return ByRule::kUndecided;
}

Status OriginPolicy::Allowed(const std::string& origin, bool ask) {
  const ByRule rule = DecideByRule(origin);
  if (rule == ByRule::kAllowed) return Status::Ok();
  if (rule == ByRule::kRefused) return NotAllowedError(origin);
  return store_.Decide(origin, ask);
}

OriginPolicy::Standing OriginPolicy::StandingOf(const std::string& origin) {
  const ByRule rule = DecideByRule(origin);
  if (rule == ByRule::kAllowed) return Standing::kAllowed;
  if (rule == ByRule::kRefused) return Standing::kRefused;
  const std::optional<bool> stored = store_.Stored(origin);
  if (!stored) return Standing::kAsk;
  return *stored ? Standing::kAllowed : Standing::kRefused;
}

bool OriginPolicy::AllowedWithoutAsking(const std::string& origin) {
  return StandingOf(origin) == Standing::kAllowed;
}

}  // namespace corvane::security
