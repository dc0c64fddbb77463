// Whether a handle value names an open file in this process.
#pragma once

#include <string>

#include "platform/win32/windows_api.h"

namespace corvane::testing {

// True when h is open here on a file whose path ends in name. The value alone
// could name another object of this process, hence the name.
inline bool HoldsFile(HANDLE h, const std::wstring& name) {
  wchar_t path[1024];
  const DWORD n = ::GetFinalPathNameByHandleW(h, path, 1024, 0);
  if (n == 0 || n >= 1024) return false;
  const std::wstring got(path, n);
  return got.size() >= name.size() && got.compare(got.size() - name.size(), name.size(), name) == 0;
}

}  // namespace corvane::testing
