/*
 * Checks the table readers against tables built by hand, with no real connections involved. One
 * helper lays out a count and rows as the system does, another fills an IPv4 loopback row, and the
 * tests compare what the readers return with the ends and owners put in.
 */
#include "platform/win32/peer_owner_rows.h"

#include <gtest/gtest.h>
#include <winsock2.h>

#include "platform/win32/windows_api.h"
// After <windows.h>.
#include <iphlpapi.h>

#include <cstring>

namespace corvane::platform {
namespace {

// A table's bytes as GetExtendedTcpTable fills them: the count, then the rows.
template <typename Table, typename Row>
std::vector<char> TableOf(const std::vector<Row>& rows, DWORD count) {
  // The rows start where the structure puts them: after the count, aligned.
  const std::size_t at = offsetof(Table, table);
  std::vector<char> bytes(at + sizeof(Row) * rows.size());
  // The count comes from the caller and not from rows.size(), so a test can claim more rows than
  // the bytes hold.
  std::memcpy(bytes.data(), &count, sizeof count);
  if (!rows.empty()) std::memcpy(bytes.data() + at, rows.data(), sizeof(Row) * rows.size());
  return bytes;
}

// Takes ports in host order and stores them in network order, as the system does: 8765 is 0x223D,
// kept as 0x3D22 on a little-endian machine, and the reader has to turn it back.
MIB_TCPROW_OWNER_PID Row4(DWORD local_port, DWORD remote_port, DWORD pid) {
  MIB_TCPROW_OWNER_PID r{};
  r.dwState = MIB_TCP_STATE_ESTAB;
  r.dwLocalAddr = htonl(0x7F000001);
  r.dwLocalPort = htons(static_cast<u_short>(local_port));
  r.dwRemoteAddr = htonl(0x7F000001);
  r.dwRemotePort = htons(static_cast<u_short>(remote_port));
  r.dwOwningPid = pid;
  return r;
}

TEST(PeerOwnerRowsTest, EndsInHostOrderAndPidZeroIsNoOwner) {
  const std::vector<char> table =
      TableOf<MIB_TCPTABLE_OWNER_PID, MIB_TCPROW_OWNER_PID>({Row4(8765, 50000, 40), Row4(50000, 8765, 0)}, 2);
  const std::vector<OwnerRow> rows = RowsOfTable(table);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].local, (TcpEnd{0x7F000001, 8765}));
  EXPECT_EQ(rows[0].remote, (TcpEnd{0x7F000001, 50000}));
  EXPECT_EQ(rows[0].owner, std::optional<std::uint64_t>(40));
  // The row itself is kept; only its owner is missing.
  EXPECT_EQ(rows[1].owner, std::nullopt);
  // A count beyond the bytes is no table.
  EXPECT_TRUE(RowsOfTable(TableOf<MIB_TCPTABLE_OWNER_PID, MIB_TCPROW_OWNER_PID>({Row4(1, 2, 3)}, 5)).empty());
  // A buffer too short even for the count gives no rows.
  EXPECT_TRUE(RowsOfTable({}).empty());
}

TEST(PeerOwnerRowsTest, OnlyV4MappedRowsOfTheIpv6Table) {
  MIB_TCP6ROW_OWNER_PID mapped{};
  const UCHAR loopback_mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
  std::memcpy(mapped.ucLocalAddr, loopback_mapped, 16);
  std::memcpy(mapped.ucRemoteAddr, loopback_mapped, 16);
  mapped.dwLocalPort = htons(50001);
  mapped.dwRemotePort = htons(8765);
  mapped.dwOwningPid = 77;
  MIB_TCP6ROW_OWNER_PID native = mapped;
  // Only the local address loses its prefix here; the remote one stays mapped, so this row shows
  // that both ends must be mapped.
  native.ucLocalAddr[10] = native.ucLocalAddr[11] = 0;  // ::127.0.0.1, not mapped
  const std::vector<OwnerRow> rows =
      RowsOfTable6(TableOf<MIB_TCP6TABLE_OWNER_PID, MIB_TCP6ROW_OWNER_PID>({mapped, native}, 2));
  // The count in the table is 2, so the missing row was filtered out and not left unread.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].local, (TcpEnd{0x7F000001, 50001}));
  EXPECT_EQ(rows[0].remote, (TcpEnd{0x7F000001, 8765}));
  EXPECT_EQ(rows[0].owner, std::optional<std::uint64_t>(77));
}

}  // namespace
}  // namespace corvane::platform
