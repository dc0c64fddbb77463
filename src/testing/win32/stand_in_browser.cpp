// corvane-stand-in-browser: takes a browser's place for the end-to-end tests
// of HTML prints under wine, where no Edge or Chrome is installed. Beside it
// it writes args.bin (every argument as its C runtime got it, each ended by a
// NUL) and page.html (a copy of the file its file:/// URL names); it copies
// screenshot.png from beside it to the --screenshot= path. Exits 0, or 3 when
// a file cannot be written. Started with --remote-debugging-pipe it answers
// on its message pipe instead (see stand_in_devtools.h).
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/environment.h"
#include "platform/win32/text.h"
#include "testing/win32/stand_in_devtools.h"

namespace fs = std::filesystem;
using corvane::platform::Narrow;

namespace {

int Hex(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

// The local path of a file:/// URL: the percent escapes decoded as UTF-8.
fs::path PathOfUrl(const std::wstring& url) {
  std::string bytes;
  const std::string text = Narrow(url.substr(8));  // after "file:///"
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && Hex(text[i + 1]) >= 0 && Hex(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return fs::u8path(bytes);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const fs::path here = fs::path(corvane::platform::ExecutablePath()).parent_path();
  std::ofstream args(here / L"args.bin", std::ios::binary);
  std::error_code ec;
  bool piped = false;
  for (int i = 1; i < argc; ++i) piped = piped || std::wstring(argv[i]) == L"--remote-debugging-pipe";
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    args << Narrow(arg) << '\0';
    if (arg.rfind(L"--screenshot=", 0) == 0) {
      fs::copy_file(here / L"screenshot.png", arg.substr(13), fs::copy_options::overwrite_existing, ec);
      if (ec) return 3;
    } else if (arg.rfind(L"file:///", 0) == 0) {
      fs::copy_file(PathOfUrl(arg), here / L"page.html", fs::copy_options::overwrite_existing, ec);
      if (ec) return 3;
    }
  }
  if (!args) return 3;
  args.close();
  return piped ? corvane::testing::ServeDevTools(here) : 0;
}
