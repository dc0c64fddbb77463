// File writes whose mode and durability matter.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "util/result.h"

namespace corvane::platform {

// Opens path for appending, creating it with mode 0644. Returns null on failure.
std::FILE* OpenAppend(const std::string& path);

// Creates or truncates path (new files get mode) and writes data to it.
Status WriteFile(const std::string& path, std::string_view data, int mode);

// Replaces path atomically: data goes to a temporary file beside it, is flushed
// to disk, and is renamed over path. A crash leaves the old or the new content.
Status ReplaceFile(const std::string& path, std::string_view data, int mode);

// Creates the folder and its parents with mode 0755; errors are ignored.
void MakeDirs(const std::string& path);

}  // namespace corvane::platform
