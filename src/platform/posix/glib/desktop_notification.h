// A notification on the desktop's notification server
// (org.freedesktop.Notifications on the session bus).
#pragma once

#include <gio/gio.h>

#include <string>

namespace corvane::platform {

// Sends the notification from "Corvane" with icon (a file path or an icon
// name); the body is escaped, since servers may read it as markup. Nothing
// waits for the answer. Call it on the main loop.
void SendDesktopNotification(GDBusConnection* bus, const std::string& icon, const std::string& title,
                             const std::string& text);

}  // namespace corvane::platform
