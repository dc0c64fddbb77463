// Starting the agent when the user logs on.
#pragma once

#include <string>

namespace corvane::platform {

class Autostart {
 public:
  virtual ~Autostart() = default;
  // True when the per-user autostart entry exists and is readable.
  virtual bool Enabled() = 0;
  // Writes (on) or removes (off) the entry; errors are ignored.
  virtual void Set(bool on) = 0;
  // The tray's entry for it, named for what the agent starts with.
  virtual std::string MenuTitle() const = 0;
};

}  // namespace corvane::platform
