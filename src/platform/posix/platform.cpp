/*
 * Builds the POSIX platform services and hands them over as one Platform. The order matters: the
 * process runner has to exist before the path rules and dialogs that are handed it, and the paths
 * before the tray module, which is loaded with the executable's folder.
 */
#include "platform/platform.h"

#include "platform/posix/autostart.h"
#include "platform/posix/cups_spooler.h"
#include "platform/posix/dialogs.h"
#include "platform/posix/image_decoder.h"
#include "platform/posix/instance_guard.h"
#include "platform/posix/path_rules.h"
#include "platform/posix/paths.h"
#include "platform/posix/process.h"
#include "platform/posix/shell.h"
#include "platform/posix/tray_module.h"

namespace corvane::platform {

std::unique_ptr<Platform> MakePlatform() {
  auto p = std::make_unique<Platform>();
  p->paths = MakePosixPaths();
  p->guard = MakeInstanceGuard("CorvaneAgent");
  p->processes = MakePosixProcessRunner();
  p->path_rules = MakePosixPathRules(*p->processes);
  p->dialogs = MakeZenityDialogs(*p->processes);
  p->spooler = MakeCupsSpooler();
  p->images = MakePosixImageDecoder();
  p->autostart = MakeXdgAutostart();
  p->shell = MakeXdgShell();
  p->tray = LoadTrayModule(p->paths->ExeDir());
  return p;
}

}  // namespace corvane::platform
