// The agent's start-up, from the command line to the running tray.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace corvane::app {

// Options the tests and the entry point may change.
struct StartupOptions {
  std::vector<int> ports;                               // the listener's candidate ports
  bool reuse_address = false;                           // see HttpServer::set_reuse_address
  std::string autostart_title = "Iniciar con Windows";  // the tray's start-with-the-system entry
};

// Runs the agent with the process's arguments (program name excluded) until the
// user quits, or, without a tray, until SIGINT or SIGTERM. Returns the exit
// status, which is always 0.
int RunAgent(platform::Platform& platform, const std::vector<std::string>& args,
             const StartupOptions& options);

}  // namespace corvane::app
