/*
 * Converts text between UTF-8 and UTF-16 in two calls each way: the first only measures, the
 * second fills a string of exactly that length. The error helpers build on this, fetching a
 * message from Windows as UTF-16 and passing it through Narrow.
 */
#include "platform/win32/text.h"

#include "platform/win32/windows_api.h"

namespace corvane::platform {

Result<std::wstring> Widen(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return MakeError("el texto contiene un carácter NUL");
  // Windows rejects a zero length, so without this an empty text would be reported as invalid
  // UTF-8.
  if (text.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                      static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return MakeError("el texto no es UTF-8 válido");
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(),
                        n);
  return out;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
  // There is no error to return here, so a failed conversion gives an empty string.
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

std::string SystemErrorText(unsigned long code) {
  // Windows allocates the message and stores its address here. On failure it stays null with n at
  // 0, which leads to the "error N" text.
  wchar_t* buf = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text(buf != nullptr ? buf : L"", n);
  if (buf != nullptr) ::LocalFree(buf);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  if (text.empty()) return "error " + std::to_string(code);
  return Narrow(text);
}

Error LastWindowsError(const std::string& context) {
  return MakeError(context + ": " + SystemErrorText(::GetLastError()));
}

}  // namespace corvane::platform
