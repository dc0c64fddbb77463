#include "platform/win32/path_rules.h"

#include <cctype>

#include "platform/win32/environment.h"
#include "util/file_url.h"

namespace corvane::platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Joins a folder and a relative path with one backslash between them.
std::string Join(std::string dir, const char* rest) {
  if (!IsSeparator(dir.back())) dir.push_back('\\');
  dir.append(rest);
  return dir;
}

class WindowsPathRules final : public PathRules {
 public:
  explicit WindowsPathRules(EnvironmentLookup env) : env_(std::move(env)) {}

  bool IsAbsolute(const std::string& path) const override { return IsWindowsAbsolutePath(path); }

  // "/" and the path with every backslash turned into a slash:
  // C:\Caja 1\t.html gives file:///C:/Caja%201/t.html.
  std::string FileUrl(const std::string& path) const override {
    std::string url_path = "/" + path;
    for (char& c : url_path) {
      if (c == '\\') c = '/';
    }
    return corvane::FileUrl(url_path);
  }

  // Edge, then Chrome, under each of ProgramFiles(x86), ProgramFiles and
  // LOCALAPPDATA that is set.
  std::vector<std::string> BrowserLocations() const override {
    std::vector<std::string> out;
    for (const char* var : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
      const std::string dir = env_(var);
      if (dir.empty()) continue;
      out.push_back(Join(dir, "Microsoft\\Edge\\Application\\msedge.exe"));
      out.push_back(Join(dir, "Google\\Chrome\\Application\\chrome.exe"));
    }
    return out;
  }

  // Edge and Chrome come with no headless-only build.
  BrowserCommand KeptBrowser(const std::string& browser) const override { return {browser, {}}; }
  // Installed with the agent.
  std::vector<std::string> DrawingFonts() const override {
    return {"fonts\\DejaVuSansMono.ttf", "fonts\\DejaVuSansMono-Bold.ttf"};
  }

 private:
  EnvironmentLookup env_;
};

}  // namespace

bool IsWindowsAbsolutePath(const std::string& p) {
  if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) return true;
  return p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && IsSeparator(p[2]);
}

std::unique_ptr<PathRules> MakeWindowsPathRules(EnvironmentLookup env) {
  if (!env) env = EnvironmentValue;
  return std::make_unique<WindowsPathRules>(std::move(env));
}

}  // namespace corvane::platform
