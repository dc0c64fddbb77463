// Whether the Windows layer's tests run under wine, which differs from Windows
// in ways some tests meet.
#pragma once

#include "platform/win32/windows_api.h"

namespace corvane::testing {

inline bool UnderWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

}  // namespace corvane::testing
