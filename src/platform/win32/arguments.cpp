#include "platform/native_env.h"

// These need <windows.h> before them.
// clang-format off
#include "platform/win32/windows_api.h"
#include <shellapi.h>
// clang-format on

#include "platform/win32/text.h"

namespace corvane::platform {

std::vector<std::string> NativeEnv::Arguments() {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(Narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

// A GUI-subsystem program has no console to write to.
bool NativeEnv::ErrorStreamIsTerminal() { return false; }

}  // namespace corvane::platform
