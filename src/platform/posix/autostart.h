// Starting the agent with the desktop session: an XDG autostart entry.
#pragma once

#include <memory>
#include <string>

#include "platform/autostart.h"
#include "platform/env.h"

namespace corvane::platform {

// The entry's path: $XDG_CONFIG_HOME/autostart/Corvane.desktop, or under
// ~/.config when XDG_CONFIG_HOME is unset or empty.
std::string AutostartEntryPath();

// The Exec value that runs program and nothing else: the path in double
// quotes with the desktop entry's escapes, so that spaces, quotes, dollar
// signs, backslashes and percent signs reach the program unchanged.
std::string DesktopExecValue(const std::string& program);

// The whole autostart entry for program.
std::string AutostartEntry(const std::string& program);

// Writes the entry for the running executable; reads it back as enabled when
// it exists and can be read.
std::unique_ptr<Autostart> MakeXdgAutostart(Env& env);

}  // namespace corvane::platform
