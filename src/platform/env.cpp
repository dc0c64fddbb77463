/*
 * Plain string work on file names and paths, with no call to the system.
 */
#include "platform/env.h"

namespace corvane::platform {

bool IsReplaceLeftover(std::string_view name) {
  constexpr std::size_t kDigits = 8;
  const std::size_t tail = kReplaceTempMarker.size() + kDigits;
  // The marker and digits take 13 characters and a name must precede them, so ".tmp-01234567"
  // alone is no leftover.
  if (name.size() <= tail) return false;
  const std::string_view end = name.substr(name.size() - tail);
  if (end.substr(0, kReplaceTempMarker.size()) != kReplaceTempMarker) return false;
  for (char c : end.substr(kReplaceTempMarker.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string JoinPath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path.append(name);
  return path;
}

}  // namespace corvane::platform
