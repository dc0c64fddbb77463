/*
 * Lists the paths where a browser may be and picks the first that exists.
 */
#include "html/browser.h"

namespace corvane::html {

std::vector<std::string> BrowserCandidates(const std::string& configured, const platform::PathRules& rules) {
  std::vector<std::string> out;
  if (!configured.empty()) out.push_back(configured);
  for (std::string& location : rules.BrowserLocations()) {
    // An empty location is dropped here, so FindBrowser never asks env about an empty path.
    if (!location.empty()) out.push_back(std::move(location));
  }
  return out;
}

std::string FindBrowser(platform::Env& env, const std::string& configured, const platform::PathRules& rules) {
  for (const std::string& candidate : BrowserCandidates(configured, rules)) {
    if (env.Exists(candidate)) return candidate;
  }
  return {};
}

}  // namespace corvane::html
