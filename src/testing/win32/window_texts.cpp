// corvane-window-texts TITLE: for every visible top-level window of this
// desktop titled TITLE, one line holding the texts of its child windows (a
// message box's text and its buttons) as a JSON array of strings in UTF-8.
// Exits 1 when there is none. The end-to-end tests read a message box back
// with it under wine, as a person reads the box on the screen.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/text.h"
#include "platform/win32/windows_api.h"
#include "util/json.h"

namespace {

struct Search {
  std::wstring title;
  std::vector<HWND> found;
};

// Another process's window answers WM_GETTEXT through the system; a window
// that does not answer within a second counts as empty.
std::wstring WindowText(HWND w) {
  std::wstring buf(4096, L'\0');
  DWORD_PTR copied = 0;
  if (!::SendMessageTimeoutW(w, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()),
                             SMTO_ABORTIFHUNG, 1000, &copied)) {
    return std::wstring();
  }
  buf.resize(copied);
  return buf;
}

BOOL CALLBACK KeepTitled(HWND w, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (::IsWindowVisible(w) && WindowText(w) == search->title) search->found.push_back(w);
  return TRUE;
}

BOOL CALLBACK AddText(HWND w, LPARAM param) {
  auto* texts = reinterpret_cast<corvane::Json*>(param);
  const std::wstring text = WindowText(w);
  if (!text.empty()) texts->push_back(corvane::platform::Narrow(text));
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: corvane-window-texts TITLE\n", stderr);
    return 2;
  }
  Search search{argv[1], {}};
  ::EnumWindows(KeepTitled, reinterpret_cast<LPARAM>(&search));
  for (HWND w : search.found) {
    corvane::Json texts = corvane::Json::array();
    ::EnumChildWindows(w, AddText, reinterpret_cast<LPARAM>(&texts));
    std::printf("%s\n", corvane::DumpCompact(texts).c_str());
  }
  std::fflush(stdout);
  return search.found.empty() ? 1 : 0;
}
