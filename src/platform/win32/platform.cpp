/*
 * Assembles the Windows Platform in one place: each member is filled by one Make function, and the
 * caller gets ownership of the whole set.
 */
#include "platform/platform.h"

#include "platform/win32/autostart.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/image_decoder.h"
#include "platform/win32/instance_guard.h"
#include "platform/win32/notify_icon_tray.h"
#include "platform/win32/path_rules.h"
#include "platform/win32/paths.h"
#include "platform/win32/process.h"
#include "platform/win32/shell.h"
#include "platform/win32/spooler.h"

namespace corvane::platform {

std::unique_ptr<Platform> MakePlatform() {
  auto p = std::make_unique<Platform>();
  p->paths = MakeWindowsPaths();
  p->path_rules = MakeWindowsPathRules();
  p->guard = MakeMutexGuard("Global\\CorvaneAgent");
  p->dialogs = MakeMessageBoxDialogs();
  p->processes = MakeWindowsProcessRunner();
  p->spooler = MakeWindowsSpooler();
  p->images = MakeWicImageDecoder();
  p->autostart = MakeRunKeyAutostart("Corvane");
  p->shell = MakeExplorerShell();
  p->tray = MakeNotifyIconTray();
  return p;
}

}  // namespace corvane::platform
