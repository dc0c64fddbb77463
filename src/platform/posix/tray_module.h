// The tray lives in modules of its own beside the executable, loaded only
// where a display is present: corvane-tray-sni.so (a StatusNotifierItem over
// D-Bus, no GTK) where a StatusNotifier host runs, else corvane-tray-gtk.so
// (an AppIndicator on GTK 3, which shows an XEmbed icon without a host).
#pragma once

#include <memory>
#include <string>

#include "platform/tray.h"

namespace corvane::platform {

// In the order they are tried.
inline constexpr const char* kTrayModuleNames[] = {"corvane-tray-sni.so", "corvane-tray-gtk.so"};
// Each module's one exported function: a new tray whose icon is corvane.png in
// icon_dir (a stock printer icon when that file is missing), or null when the
// module cannot show a tray on this desktop.
inline constexpr char kTrayModuleFactory[] = "CorvaneMakeTray";
extern "C" {
using TrayFactory = Tray* (*)(const char* icon_dir);
}

// Loads the first module that makes a tray, from exe_dir, when DISPLAY or
// WAYLAND_DISPLAY is set; without a display, or when no module makes one, a
// tray that is not Available.
std::unique_ptr<Tray> LoadTrayModule(const std::string& exe_dir);

}  // namespace corvane::platform
