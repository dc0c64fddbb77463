// The stand-in browser's --remote-debugging-pipe mode.
#pragma once

#include <filesystem>

namespace corvane::testing {

// Speaks the DevTools framing on C runtime descriptors 3 (read) and 4 (write)
// until descriptor 3 ends or Browser.close comes, answering the calls of a
// warm screenshot. Files beside the program, in folder here:
//   fds.txt           written at start: "pid N", then each open C runtime descriptor of 0..63
//                     and the type of its handle (disk, char, pipe), one a line;
//                     then "agent-file held" or "agent-file not held" when
//                     agent-handle.txt ("VALUE NAME") names a handle to check
//   pipe-mode.txt     optional: "die-on-navigate" exits 1 when a page is
//                     navigated, "hang-on-navigate" stops answering there
//   log.txt           "method session" for every call received
// A screenshot is a greyscale PNG as wide as the window and as tall as its clip
// (the window when none), white but for black rows 2 and 3; the painted
// bottom it answers is row 4. Any other method's result is {"echo": params}.
int ServeDevTools(const std::filesystem::path& here);

}  // namespace corvane::testing
