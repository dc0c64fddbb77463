// The desktop shell.
#pragma once

#include <string>

namespace corvane::platform {

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens the folder in the file manager without waiting; errors are ignored.
  virtual void OpenFolder(const std::string& path) = 0;
};

}  // namespace corvane::platform
