/*
 * Lists the paths where a browser may be and picks the first that exists on disk.
 */
#include "html/browser.h"

#include <filesystem>

namespace corvane::html {
namespace {

bool Exists(const std::string& path) {
  // With an error code, a failed lookup counts as "not there" instead of throwing.
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::u8path(path), ec);
}

}  // namespace

std::vector<std::string> BrowserCandidates(const std::string& configured, const platform::PathRules& rules) {
  std::vector<std::string> out;
  if (!configured.empty()) out.push_back(configured);
  // Empty locations are dropped; the order of the rest is kept.
  for (std::string& location : rules.BrowserLocations()) {
    if (!location.empty()) out.push_back(std::move(location));
  }
  return out;
}

std::string FindBrowser(const std::string& configured, const platform::PathRules& rules) {
  for (const std::string& candidate : BrowserCandidates(configured, rules)) {
    if (Exists(candidate)) return candidate;
  }
  return {};
}

}  // namespace corvane::html
