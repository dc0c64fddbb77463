// An open registry key, closed when it goes.
#pragma once

#include "platform/win32/windows_api.h"

namespace corvane::platform {

class RegistryKey {
 public:
  // get() is null when the key cannot be opened with access.
  RegistryKey(HKEY root, const wchar_t* path, REGSAM access) {
    if (::RegOpenKeyExW(root, path, 0, access, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~RegistryKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace corvane::platform
