// Text at the edge of the Windows API: the core speaks UTF-8, Windows UTF-16.
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"

namespace corvane::platform {

// UTF-16 from UTF-8. Fails for a NUL inside the text (Windows would cut the
// name there) and for bytes that are not UTF-8.
Result<std::wstring> Widen(std::string_view text);

// UTF-8 from UTF-16; unpaired surrogates become U+FFFD.
std::string Narrow(std::wstring_view text);

// The system's message text for a Windows error code, without the trailing line
// break; "error N" when the system has none.
std::string SystemErrorText(unsigned long code);

// The same for an NTSTATUS (a negative one is an error), as ntdll words it.
std::string NtStatusText(long status);

// context + ": " + the text of the calling thread's last Windows error.
Error LastWindowsError(const std::string& context);

}  // namespace corvane::platform
