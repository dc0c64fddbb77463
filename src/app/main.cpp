// The Linux entry point.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/arguments.h"
#include "platform/platform.h"
#include "server/http_server.h"

int main(int argc, char** argv) {
  auto platform = corvane::platform::MakePlatform();
  corvane::app::StartupOptions options;
  options.ports = corvane::server::AgentPorts();
  options.reuse_address = true;                       // on Linux it never shares a port with a listener
  options.autostart_title = "Iniciar con la sesión";  // there is no Windows to start with
  const int status =
      corvane::app::RunAgent(*platform, corvane::platform::ProgramArguments(argc, argv), options);
  // Nothing is torn down: connections, workers and open boxes end with the process.
  std::fflush(nullptr);
  std::_Exit(status);
}
