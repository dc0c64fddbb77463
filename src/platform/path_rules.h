// What differs between systems in how paths are written and where browsers are
// installed. The core follows these rules without knowing whose they are.
#pragma once

#include <string>
#include <vector>

namespace corvane::platform {

// A program to start and the arguments it takes beyond the usual ones.
struct BrowserCommand {
  std::string program;
  std::vector<std::string> args;
};

class PathRules {
 public:
  virtual ~PathRules() = default;
  // True when path names a file without a folder to start from; a relative
  // path (a configured logo) is taken against the executable's folder.
  virtual bool IsAbsolute(const std::string& path) const = 0;
  // The file URL of a local path, as a browser on this system opens it.
  virtual std::string FileUrl(const std::string& path) const = 0;
  // Where a browser for HTML prints may be installed, in the order they are
  // tried; none is checked for existence here.
  virtual std::vector<std::string> BrowserLocations() const = 0;
  // What runs as the browser kept between HTML prints for the browser found
  // for them: a build of that same browser made only to be driven headless
  // (no windows, no browser interface) when the system installs one beside
  // it, with the arguments that make it draw text as that browser does;
  // otherwise the browser itself.
  virtual BrowserCommand KeptBrowser(const std::string& browser) const = 0;
  // The regular and bold DejaVu Sans Mono that previews are drawn with: the
  // system's, or files shipped beside the executable (a relative path).
  virtual std::vector<std::string> DrawingFonts() const = 0;
};

}  // namespace corvane::platform
