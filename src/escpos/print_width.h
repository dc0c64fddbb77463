// The printable width a request prints at.
#pragma once

#include <cstdint>

#include "util/result.h"

namespace corvane::escpos {

// Returns requested when it is above 0, else configured (width_dots of
// config.json). A width over kMaxWidthDots is an error that names where it
// came from, so that a page is never blamed for a member it did not send.
Result<std::int64_t> PrintWidth(std::int64_t requested, std::int64_t configured);

}  // namespace corvane::escpos
