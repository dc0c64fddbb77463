// The desktop panel's side of a StatusNotifierItem: the watcher
// (org.kde.StatusNotifierWatcher) that items register with, and whether a
// host (a panel that shows the items) has registered with it.
#pragma once

#include <gio/gio.h>

namespace corvane::platform {

inline constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";

// Whether the session bus has a watcher that says a host is registered
// (IsStatusNotifierHostRegistered). Waits at most a second or two for it.
bool StatusNotifierHostPresent(GDBusConnection* bus);

// Registers the item at item_path (the caller's unique name is its service)
// with the watcher; nothing waits for the answer.
void RegisterWithWatcher(GDBusConnection* bus, const char* item_path);

}  // namespace corvane::platform
