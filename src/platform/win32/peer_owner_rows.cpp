/*
 * Turns the raw bytes of the system's IPv4 and IPv6 TCP tables into one common row form, with
 * addresses and ports in host byte order. Both readers first have the byte count checked against
 * the row count the table claims, then convert row by row. IPv6 rows are reduced to IPv4 ends, so
 * rows from either table can be compared alike.
 */
#include "platform/win32/peer_owner_rows.h"

#include <winsock2.h>

#include "platform/win32/windows_api.h"
// After <windows.h>.
#include <iphlpapi.h>

#include <cstddef>
#include <cstring>
#include <optional>

namespace corvane::platform {
namespace {

// The table's rows, or none when its bytes cannot hold the count it gives.
template <typename Table, typename Row>
const Row* Rows(const std::vector<char>& bytes, DWORD& count) {
  count = 0;
  // This must come before the subtraction below, which is unsigned and would wrap for a shorter
  // buffer.
  if (bytes.size() < offsetof(Table, table)) return nullptr;
  DWORD n;
  std::memcpy(&n, bytes.data(), sizeof n);
  // Dividing the bytes avoids a product that could overflow: 28 bytes less the 4 of the count hold
  // one 24-byte IPv4 row, so a count of 5 is refused.
  if ((bytes.size() - offsetof(Table, table)) / sizeof(Row) < n) return nullptr;
  count = n;
  return reinterpret_cast<const Row*>(bytes.data() + offsetof(Table, table));
}

// Ports sit in the low 16 bits of their DWORD, in network byte order.
std::uint16_t Port(DWORD port) { return ntohs(static_cast<u_short>(port & 0xFFFF)); }

std::optional<std::uint64_t> Owner(DWORD pid) {
  if (pid == 0) return std::nullopt;
  return pid;
}

// A v4-mapped IPv6 address (::ffff:a.b.c.d) as its IPv4 address.
std::optional<std::uint32_t> Mapped(const UCHAR (&a)[16]) {
  static constexpr UCHAR kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(a, kPrefix, sizeof kPrefix) != 0) return std::nullopt;
  return static_cast<std::uint32_t>(a[12]) << 24 | a[13] << 16 | a[14] << 8 | a[15];
}

}  // namespace

std::vector<OwnerRow> RowsOfTable(const std::vector<char>& table) {
  DWORD n = 0;
  const auto* rows = Rows<MIB_TCPTABLE_OWNER_PID, MIB_TCPROW_OWNER_PID>(table, n);
  std::vector<OwnerRow> out;
  for (DWORD i = 0; i < n; ++i) {
    const MIB_TCPROW_OWNER_PID& r = rows[i];
    out.push_back({{ntohl(r.dwLocalAddr), Port(r.dwLocalPort)},
                   {ntohl(r.dwRemoteAddr), Port(r.dwRemotePort)},
                   Owner(r.dwOwningPid)});
  }
  return out;
}

std::vector<OwnerRow> RowsOfTable6(const std::vector<char>& table) {
  DWORD n = 0;
  const auto* rows = Rows<MIB_TCP6TABLE_OWNER_PID, MIB_TCP6ROW_OWNER_PID>(table, n);
  std::vector<OwnerRow> out;
  for (DWORD i = 0; i < n; ++i) {
    const MIB_TCP6ROW_OWNER_PID& r = rows[i];
    const std::optional<std::uint32_t> local = Mapped(r.ucLocalAddr), remote = Mapped(r.ucRemoteAddr);
    // One unmapped end is enough to drop the row.
    if (!local || !remote) continue;
    out.push_back({{*local, Port(r.dwLocalPort)}, {*remote, Port(r.dwRemotePort)}, Owner(r.dwOwningPid)});
  }
  return out;
}

}  // namespace corvane::platform
