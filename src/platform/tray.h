// The notification-area icon and its menu.
#pragma once

#include <functional>
#include <string>

namespace corvane::platform {

class Tray {
 public:
  virtual ~Tray() = default;
  // Whether a tray can be shown at all (a display is present).
  virtual bool Available() = 0;
  // Runs the tray's message loop on the calling thread: on_ready is called on
  // another thread once the icon can be built; returns after Quit.
  virtual void Run(std::function<void()> on_ready) = 0;
  // Ends Run; only the first call acts.
  virtual void Quit() = 0;
};

}  // namespace corvane::platform
