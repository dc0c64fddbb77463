// The machine-wide single-instance guard.
#pragma once

#include <functional>

namespace corvane::platform {

class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
  // Takes the guard for the life of the process. Returns true only when another
  // agent already holds it; any other failure returns false.
  virtual bool AlreadyRunning() = 0;
  // Tells the agent that holds the guard that it was started again; nothing
  // when none listens.
  virtual void Knock() = 0;
  // Calls on_knock, on a thread of the guard's, for each Knock of another
  // process, until the guard goes. REQUIRES: this process holds the guard.
  virtual void ListenForKnocks(std::function<void()> on_knock) = 0;
};

}  // namespace corvane::platform
