// What differs between systems in how paths are written and where browsers are
// installed. The core follows these rules without knowing whose they are.
#pragma once

#include <string>
#include <vector>

namespace corvane::platform {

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
};

}  // namespace corvane::platform
