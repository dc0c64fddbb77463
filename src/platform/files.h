// File writes whose mode and durability matter. Their errors carry the
// system's cause and text (see Error), so callers can say why a write failed.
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
// to disk, and is renamed over path. A crash leaves the old or the new content,
// and possibly the temporary file, named path + kReplaceTempMarker + 8 hex digits.
Status ReplaceFile(const std::string& path, std::string_view data, int mode);

// Removes path and makes the removal durable, so that a power cut cannot
// bring the file back. A missing file is no error.
Status RemoveFile(const std::string& path);

inline constexpr std::string_view kReplaceTempMarker = ".tmp-";

// Whether a file name is that of a temporary file left by an interrupted
// ReplaceFile: a name, the marker, and 8 lower-case hex digits.
inline bool IsReplaceLeftover(std::string_view name) {
  constexpr std::size_t kDigits = 8;
  const std::size_t tail = kReplaceTempMarker.size() + kDigits;
  if (name.size() <= tail) return false;
  const std::string_view end = name.substr(name.size() - tail);
  if (end.substr(0, kReplaceTempMarker.size()) != kReplaceTempMarker) return false;
  for (char c : end.substr(kReplaceTempMarker.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Creates the folder and its parents with mode 0755; errors are ignored.
void MakeDirs(const std::string& path);

}  // namespace corvane::platform
