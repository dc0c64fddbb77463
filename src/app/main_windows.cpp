// The Windows entry point: a GUI-subsystem program, so no console window opens.
#include <cstdio>
#include <cstdlib>

#include "app/startup.h"
#include "platform/arguments.h"
#include "platform/platform.h"
#include "server/http_server.h"

int main(int argc, char** argv) {
  auto platform = corvane::platform::MakePlatform();
  corvane::app::StartupOptions options;
  options.ports = corvane::server::AgentPorts();
  // Windows lets another socket bind a port in use when SO_REUSEADDR is set, so
  // it stays off here: a taken port must send the agent to the next one.
  options.reuse_address = false;
  const int status =
      corvane::app::RunAgent(*platform, corvane::platform::ProgramArguments(argc, argv), options);
  // Nothing is torn down: connections, workers and open boxes end with the process.
  std::fflush(nullptr);
  std::_Exit(status);
}
