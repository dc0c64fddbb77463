#include "html/browser.h"

#include <cstdlib>
#include <filesystem>

namespace corvane::html {
namespace {

// Joins a Windows folder and a relative path with one backslash between them.
std::string JoinWindows(std::string dir, const char* rest) {
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir.push_back('\\');
  dir.append(rest);
  return dir;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::u8path(path), ec);
}

}  // namespace

std::string ProcessEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v == nullptr ? std::string() : std::string(v);
}

std::vector<std::string> BrowserCandidates(const std::string& configured, const BrowserSearch& search,
                                           platform::ProcessRunner& processes) {
  std::vector<std::string> out;
  if (!configured.empty()) out.push_back(configured);
  if (search.windows_locations) {
    for (const char* var : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
      const std::string dir = search.getenv ? search.getenv(var) : std::string();
      if (dir.empty()) continue;
      out.push_back(JoinWindows(dir, "Microsoft\\Edge\\Application\\msedge.exe"));
      out.push_back(JoinWindows(dir, "Google\\Chrome\\Application\\chrome.exe"));
    }
  } else {
    for (const char* name : {"chromium", "google-chrome", "google-chrome-stable", "microsoft-edge"}) {
      std::string found = processes.FindInPath(name);
      if (!found.empty()) out.push_back(std::move(found));
    }
  }
  return out;
}

std::string FindBrowser(const std::string& configured, const BrowserSearch& search,
                        platform::ProcessRunner& processes) {
  for (const std::string& candidate : BrowserCandidates(configured, search, processes)) {
    if (Exists(candidate)) return candidate;
  }
  return {};
}

}  // namespace corvane::html
