/*
 * Converts text between UTF-8 and UTF-16, and turns Windows error codes into UTF-8 messages. Each
 * conversion calls the API twice: first with no output to learn the length, then to fill a string
 * of exactly that length. Both kinds of error code go through MessageText, which hands its UTF-16
 * result to Narrow; an empty result makes the caller fall back to the number.
 */
#include "platform/win32/text.h"

#include "platform/win32/windows_api.h"

namespace corvane::platform {

Result<std::wstring> Widen(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return MakeError("el texto contiene un carácter NUL");
  // Must come before the API call: MultiByteToWideChar fails on a zero length, and an empty text
  // would be reported as bad UTF-8.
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
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

namespace {

// The message for code in module's message table (the system's when module is
// null), without the trailing line break; empty when there is none.
std::string MessageText(DWORD code, HMODULE module) {
  const DWORD from = module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
  wchar_t* buf = nullptr;
  // With ALLOCATE_BUFFER the function stores a buffer's address in buf, hence the cast of &buf.
  // IGNORE_INSERTS keeps marks such as %1 as they are, since no arguments are passed.
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | from | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   module, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text(buf != nullptr ? buf : L"", n);
  if (buf != nullptr) ::LocalFree(buf);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  return Narrow(text);
}

}  // namespace

std::string SystemErrorText(unsigned long code) {
  std::string text = MessageText(code, nullptr);
  if (text.empty()) return "error " + std::to_string(code);
  return text;
}

std::string NtStatusText(long status) {
  // ntdll is in every process, its status texts with it.
  std::string text = MessageText(static_cast<DWORD>(status), ::GetModuleHandleW(L"ntdll.dll"));
  // The number keeps its sign: 0xC000000D becomes "error -1073741811".
  if (text.empty()) return "error " + std::to_string(status);
  return text;
}

Error LastWindowsError(const std::string& context) {
  return MakeError(context + ": " + SystemErrorText(::GetLastError()));
}

}  // namespace corvane::platform
