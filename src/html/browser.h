// Finding the browser that draws HTML prints.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace corvane::html {

// Reads an environment variable; empty when it is not set.
using EnvLookup = std::function<std::string(const std::string&)>;

// The process environment, through the standard library.
std::string ProcessEnv(const std::string& name);

// Where browsers are looked for after the configured path. The platform
// decides which rules apply; the search itself is the same everywhere.
struct BrowserSearch {
  // True: Edge, then Chrome, in their install folders under ProgramFiles(x86),
  // ProgramFiles and LOCALAPPDATA (Windows). False: chromium, google-chrome,
  // google-chrome-stable and microsoft-edge by name in PATH.
  bool windows_locations = false;
  EnvLookup getenv = ProcessEnv;
};

// Every place a browser may be, in the order they are tried: the configured
// path, then those of the search rules. Empty paths are left out.
std::vector<std::string> BrowserCandidates(const std::string& configured, const BrowserSearch& search,
                                           platform::ProcessRunner& processes);

// Returns the first candidate that exists, or the empty string. A configured
// path that does not exist is passed over without a word.
std::string FindBrowser(const std::string& configured, const BrowserSearch& search,
                        platform::ProcessRunner& processes);

}  // namespace corvane::html
