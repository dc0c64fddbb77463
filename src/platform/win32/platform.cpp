#include "platform/platform.h"

#include "platform/native_env.h"
#include "platform/win32/autostart.h"
#include "platform/win32/device_ports.h"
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

// The arguments come from the UTF-16 command line (NativeEnv::Arguments).
Platform& SystemPlatform(int /*argc*/, char** /*argv*/) {
  return *new Platform{*new NativeEnv, *MakeWindowsPaths().release(), *MakeWindowsPathRules().release(),
                       // One agent per session: the session's own namespace.
                       *MakeMutexGuard("Local\\CorvaneAgent").release(), *MakeMessageBoxDialogs().release(),
                       *MakeWindowsProcessRunner().release(), *MakeWindowsSpooler().release(),
                       *MakeWindowsDevicePorts().release(), *MakeWicImageDecoder().release(),
                       *MakeRunKeyAutostart("Corvane").release(), *MakeExplorerShell().release(),
                       *MakeNotifyIconTray().release(),
                       // Windows lets another socket bind a port in use when
                       // SO_REUSEADDR is set: a taken port must send the agent
                       // to the next one.
                       /*reuse_address=*/false};
}

}  // namespace corvane::platform
