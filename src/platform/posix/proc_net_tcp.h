// The kernel's text tables of TCP sockets, /proc/net/tcp and /proc/net/tcp6.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/peer_owner.h"

namespace corvane::platform {

// One line of either table as a row, its owner the socket's user id: for
// example "  1: 0100007F:C350 0100007F:223D 01 00000000:00000000 00:00000000
// 00000000  1000 0 4242 ...". Nothing for the header, a line that does not
// parse, and an IPv6 socket whose addresses are not v4-mapped.
std::optional<OwnerRow> ParseProcNetTcpLine(std::string_view line);

// The rows of both tables as they stand.
std::vector<OwnerRow> ProcNetTcpRows();

}  // namespace corvane::platform
