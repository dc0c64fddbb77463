// The rows of GetExtendedTcpTable's tables (TCP_TABLE_OWNER_PID_*), read
// from the raw bytes it fills in.
#pragma once

#include <vector>

#include "platform/peer_owner.h"

namespace corvane::platform {

// MIB_TCPTABLE_OWNER_PID: each row's ends, and its owning process id as the
// owner (none for pid 0). Empty for a table too short for its count.
std::vector<OwnerRow> RowsOfTable(const std::vector<char>& table);

// MIB_TCP6TABLE_OWNER_PID: the same for its rows whose addresses are both
// v4-mapped (a dual-stack socket connected to 127.0.0.1); others are left out.
std::vector<OwnerRow> RowsOfTable6(const std::vector<char>& table);

}  // namespace corvane::platform
