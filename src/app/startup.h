// The agent's start-up, from the command line to the running tray.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "printer/printers.h"

namespace corvane {

// Options the tests and the entry point may change.
struct StartupOptions {
  std::vector<int> ports;  // the listener's candidate ports
  bool windows_paths = false;  // logo paths follow the Windows rules
  // Makes the printer layer that the status broadcaster probes through; without
  // it subscriptions are kept but no printer is probed.
  std::function<std::unique_ptr<Printers>(platform::Platform&)> make_printers;
};

// Runs the agent with the process's arguments (program name excluded) until the
// user quits, or, without a tray, until SIGINT or SIGTERM. Returns the exit
// status, which is always 0.
int RunAgent(platform::Platform& platform, const std::vector<std::string>& args,
             const StartupOptions& options);

}  // namespace corvane
