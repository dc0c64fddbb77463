/*
 * Builds the Linux services and gathers them into one Platform. The environment, the paths and the
 * process runner come first because others are built from them: path rules and dialogs take the
 * runner, autostart takes the environment, and the tray module is loaded from the program's
 * folder. Nothing here frees the objects, so references to them stay good until the process ends.
 */
#include "platform/platform.h"

#include <unistd.h>

#include <string>

#include "platform/native_env.h"
#include "platform/posix/autostart.h"
#include "platform/posix/cups_spooler.h"
#include "platform/posix/device_ports.h"
#include "platform/posix/dialogs.h"
#include "platform/posix/image_decoder.h"
#include "platform/posix/instance_guard.h"
#include "platform/posix/path_rules.h"
#include "platform/posix/paths.h"
#include "platform/posix/process.h"
#include "platform/posix/shell.h"
#include "platform/posix/tray_module.h"

namespace corvane::platform {

Platform& SystemPlatform(int argc, char** argv) {
  // Leaves out the program's name: argc 3 gives argv[1] and argv[2]. With argc 0 the range is
  // empty.
  auto& env = *new NativeEnv(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  auto& paths = *MakePosixPaths().release();
  auto& processes = *MakePosixProcessRunner().release();
  return *new Platform{env, paths, *MakePosixPathRules(processes).release(),
                       // One agent per user: the guard's name carries the user id.
                       *MakeInstanceGuard("CorvaneAgent-" + std::to_string(::geteuid())).release(),
                       *MakeZenityDialogs(processes).release(), processes, *MakeCupsSpooler().release(),
                       *MakePosixDevicePorts().release(), *MakePosixImageDecoder().release(),
                       *MakeXdgAutostart(env).release(), *MakeXdgShell().release(),
                       *LoadTrayModule(paths.ExeDir()).release(),
                       // Linux never lets a second listener bind a port in use.
                       /*reuse_address=*/true};
}

}  // namespace corvane::platform
