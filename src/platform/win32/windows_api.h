// <windows.h> as the Windows layer includes it: without min/max macros or the
// rarely used parts.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// <windows.h> maps ReplaceFile to ReplaceFileA; the project's is another.
#undef ReplaceFile
