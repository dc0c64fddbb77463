#pragma once

#include <memory>

#include "platform/tray.h"

namespace corvane::platform {

// The notification-area icon (Shell_NotifyIconW) with the executable's own icon
// (resource 1) and a popup menu on a click. Its hidden window lives on the
// thread that calls Available and Run; calls from other threads are posted to
// it. Available is false where no window can be made (wine without a display).
// "Salir", WM_CLOSE, the end of the session and console control events end Run.
std::unique_ptr<Tray> MakeNotifyIconTray();

}  // namespace corvane::platform
