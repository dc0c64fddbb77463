// The machine-wide single-instance guard.
#pragma once

namespace corvane::platform {

class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
  // Takes the guard for the life of the process. Returns true only when another
  // agent already holds it; any other failure returns false.
  virtual bool AlreadyRunning() = 0;
};

}  // namespace corvane::platform
