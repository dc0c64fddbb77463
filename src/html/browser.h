// Finding the browser that draws HTML prints.
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/path_rules.h"

namespace corvane::html {

// Every place a browser may be, in the order they are tried: the configured
// path, then the system's browser locations. An empty configured path is left
// out.
std::vector<std::string> BrowserCandidates(const std::string& configured, const platform::PathRules& rules);

// Returns the first candidate that exists, or the empty string. A configured
// path that does not exist is passed over without a word.
std::string FindBrowser(platform::Env& env, const std::string& configured, const platform::PathRules& rules);

}  // namespace corvane::html
