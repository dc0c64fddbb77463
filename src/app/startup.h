// The agent's start-up, from the command line to the running tray.
#pragma once

#include "platform/platform.h"

namespace corvane::app {

// Runs the agent with the process's arguments until the user quits, or,
// without a tray, until SIGINT or SIGTERM, listening on the first free port of
// those its configuration names. Returns the exit status, which is always 0.
int RunAgent(platform::Platform& platform);

}  // namespace corvane::app
