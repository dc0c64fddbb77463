// The tray lives in a module of its own (corvane-tray-gtk.so beside the
// executable), loaded only where a display is present.
#pragma once

#include <memory>
#include <string>

#include "platform/tray.h"

namespace corvane::platform {

inline constexpr char kTrayModuleName[] = "corvane-tray-gtk.so";
// The module's one exported function: a new tray whose icon is corvane.png in
// icon_dir (a stock printer icon when that file is missing).
inline constexpr char kTrayModuleFactory[] = "CorvaneMakeTray";
extern "C" {
using TrayFactory = Tray* (*)(const char* icon_dir);
}

// Loads the module from exe_dir when DISPLAY or WAYLAND_DISPLAY is set; without
// a display, or when the module cannot be loaded, a tray that is not Available.
std::unique_ptr<Tray> LoadTrayModule(const std::string& exe_dir);

}  // namespace corvane::platform
