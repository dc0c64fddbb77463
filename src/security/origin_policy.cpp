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

bool OriginPolicy::Allowed(const std::string& origin, bool ask) {
  if (origin.empty()) return true;
  Result<std::string> host = OriginHost(origin);
  if (!host.ok()) return false;
  if (IsLocalHost(host.value())) return true;
  if (Preconfigured(origin)) return true;
  return store_.Decide(origin, ask);
}

}  // namespace corvane::security
