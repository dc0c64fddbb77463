// How the system's font configuration asks for glyph outlines to be hinted.
#pragma once

#include <optional>
#include <string>

namespace corvane::platform {

// The hinting fontconfig gives the default font: "none", "slight", "medium"
// or "full"; nothing when fontconfig cannot be loaded. Reads the configuration
// afresh on every call (FONTCONFIG_FILE included).
std::optional<std::string> DefaultFontHinting();

}  // namespace corvane::platform
