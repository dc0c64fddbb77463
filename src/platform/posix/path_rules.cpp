#include "platform/posix/path_rules.h"

#include <unistd.h>

#include <filesystem>

#include "platform/posix/font_hinting.h"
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

  // Debian's chromium-headless-shell sits beside chromium, of the same version.
  // It opens a page in a fraction of the processor time the full browser takes,
  // having no windows or browser interface to build, but hints glyphs as told
  // rather than as fontconfig says: it is told what fontconfig says.
  // Debian's fonts-dejavu-core, a dependency of the package.
  std::vector<std::string> DrawingFonts() const override {
    return {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
            "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"};
  }

  BrowserCommand KeptBrowser(const std::string& browser) const override {
    const std::string shell = browser + "-headless-shell";
    if (browser.empty() || access(shell.c_str(), X_OK) != 0) return {browser, {}};
    const std::optional<std::string> hinting = DefaultFontHinting();
    if (!hinting) return {browser, {}};
    return {shell, {"--font-render-hinting=" + *hinting}};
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
