/*
 * Builds a command line by the quoting rules under which the C runtime splits it again.
 */
#include "platform/win32/command_line.h"

namespace corvane::platform {

std::wstring QuoteArgument(const std::wstring& arg) {
  // An empty argument needs quotes, or it would vanish from the line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  // Held back until the next character decides: one backslash before a quote becomes three, before
  // a letter it stays one.
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only in front of a quote.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

std::wstring CommandLine(const std::wstring& program, const std::vector<std::wstring>& args) {
  std::wstring line = QuoteArgument(program);
  for (const std::wstring& a : args) line.append(L" ").append(QuoteArgument(a));
  return line;
}

}  // namespace corvane::platform
