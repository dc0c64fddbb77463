#include "platform/posix/path_rules.h"

#include <filesystem>

#include "util/file_url.h"

namespace corvane::platform {
namespace {

class PosixPathRules final : public PathRules {
 public:
  explicit PosixPathRules(ProcessRunner& processes) : processes_(processes) {}

  bool IsAbsolute(const std::string& path) const override { return IsPosixAbsolutePath(path); }

  // The absolute path after "file://": /srv/caja/t.html gives file:///srv/caja/t.html.
  // A backslash is a file name's own character here, and is encoded.
  std::string FileUrl(const std::string& path) const override {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    return corvane::FileUrl(ec ? path : abs.string());
  }

  // Chromium and Chrome, then Edge, by name in PATH.
  std::vector<std::string> BrowserLocations() const override {
    std::vector<std::string> out;
    for (const char* name : {"chromium", "google-chrome", "google-chrome-stable", "microsoft-edge"}) {
      std::string found = processes_.FindInPath(name);
      if (!found.empty()) out.push_back(std::move(found));
    }
    return out;
  }

 private:
  ProcessRunner& processes_;
};

}  // namespace

bool IsPosixAbsolutePath(const std::string& p) { return !p.empty() && p[0] == '/'; }

std::unique_ptr<PathRules> MakePosixPathRules(ProcessRunner& processes) {
  return std::make_unique<PosixPathRules>(processes);
}

}  // namespace corvane::platform
