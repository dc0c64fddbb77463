// Which web origins may use the agent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "security/glob.h"
#include "security/origin_store.h"

namespace corvane::security {

// The hosts that are this machine, written exactly so.
bool IsLocalHost(std::string_view host);

class OriginPolicy {
 public:
  // Reads cfg.AllowedOrigins once: the configuration does not change while the
  // agent runs. store must outlive the policy.
  OriginPolicy(const config::Config& cfg, OriginStore& store);

  // originAllowed: no origin, a local host, a configured pattern, then the
  // stored answer, then (ask) the user's answer (see OriginStore::Decide for
  // the errors). An origin that is not a valid URI reference is refused
  // without a question.
  Status Allowed(const std::string& origin, bool ask);

  // The same rules with no question and no wait for one being asked: the
  // origin is allowed now, by a rule, a pattern or a stored Yes.
  bool AllowedWithoutAsking(const std::string& origin);

  // Where origin stands, with no question and no wait: allowed (a rule, a
  // pattern or a stored Yes), refused (not a URI reference, or a stored No),
  // or to be asked at its first gated request.
  enum class Standing { kAllowed, kRefused, kAsk };
  Standing StandingOf(const std::string& origin);

  // Whether a configured pattern covers the whole origin.
  bool Preconfigured(std::string_view origin) const;

 private:
  // The rules that need no stored answer: no origin, a local host, a
  // pattern. Refused: the origin is not a valid URI reference.
  enum class ByRule { kAllowed, kRefused, kUndecided };
  ByRule DecideByRule(const std::string& origin) const;

  std::vector<std::optional<Glob>> patterns_;  // malformed ones stay empty
  OriginStore& store_;
};

}  // namespace corvane::security
