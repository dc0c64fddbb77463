// The entry point, the same on both systems (on Windows a GUI-subsystem
// program, so no console window opens).
#include <cstdio>
#include <cstdlib>

#include "app/startup.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  const int status = corvane::app::RunAgent(corvane::platform::SystemPlatform(argc, argv));
  // Nothing is torn down: connections, workers and open boxes end with the process.
  std::fflush(nullptr);
  std::_Exit(status);
}
