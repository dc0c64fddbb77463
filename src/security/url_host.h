// The host of a web origin, read as an RFC 3986 URI reference.
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"

namespace corvane::security {

// Returns the host of the reference's authority, without the port and without
// the square brackets of an IP literal, its percent escapes decoded; empty when
// the reference has no authority (the origin "null", for instance). Fails on a
// control character, an invalid percent escape, a malformed scheme, a character
// that no host may hold, an unclosed IP literal bracket, or a port that is not
// a number.
Result<std::string> OriginHost(std::string_view origin);

}  // namespace corvane::security
