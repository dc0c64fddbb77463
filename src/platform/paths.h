// Where the agent's files live.
#pragma once

#include <string>

namespace corvane::platform {

class Paths {
 public:
  virtual ~Paths() = default;
  // Returns the data folder (the per-user "Corvane" folder), creating it and its
  // parents with mode 0755 on every call; a failure to create is ignored.
  virtual std::string DataDir() = 0;
  // Returns the folder holding the running executable, or "." if unknown.
  virtual std::string ExeDir() = 0;
};

}  // namespace corvane::platform
