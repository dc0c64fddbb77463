/*
 * Reads environment variables as UTF-8 and finds the running executable's path.
 */
#include "platform/win32/environment.h"

#include <cstdlib>

#include "platform/win32/text.h"
#include "platform/win32/windows_api.h"

namespace corvane::platform {

std::string EnvironmentValue(const std::string& name) {
  Result<std::wstring> wide = Widen(name);
  if (!wide.ok()) return std::string();
  const wchar_t* v = ::_wgetenv(wide.value().c_str());
  return v == nullptr ? std::string() : Narrow(v);
}

std::wstring ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::wstring();
    // A result that fills the buffer was cut short, so only a smaller n is a whole path. The
    // buffer doubles from 260 up to 33280, where a further cut gives up.
    if (n < buf.size()) return buf.substr(0, n);
    if (buf.size() >= 32768) return std::wstring();  // the longest path Windows has
    buf.resize(buf.size() * 2);
  }
}

}  // namespace corvane::platform
