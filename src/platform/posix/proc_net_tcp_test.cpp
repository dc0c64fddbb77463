/*
 * Runs ParseProcNetTcpLine over literal lines, so the result does not depend on the sockets open
 * on the machine. An IPv4 socket and a v4-mapped one must give a row. The header, a plain IPv6
 * address, a remote end without a port, a uid that is not a number and an empty line must give
 * nothing.
 */
#include "platform/posix/proc_net_tcp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace corvane::platform {
namespace {

// The address as the kernel prints it: its network-order word, read as this
// machine reads a word.
std::string Word(std::uint32_t host_order) {
  char text[9];
  // On a little-endian machine 0x7F000001 comes out as 0100007F.
  std::snprintf(text, sizeof text, "%08X", htonl(host_order));
  return text;
}

TEST(ProcNetTcpTest, LinesOfBothTables) {
  const std::string loopback = Word(0x7F000001);
  // Twenty-four digits of prefix and eight of address make the 32 that ParseEnd cuts into four
  // words.
  const std::string mapped = "0000000000000000FFFF0000" + loopback;
  const struct {
    std::string line;
    std::optional<OwnerRow> want;
  } cases[] = {
      {"  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode",
       std::nullopt},
      {"   3: " + loopback + ":C350 " + loopback +
           ":223D 01 00000000:00000000 00:00000000 00000000  1001 "
           "       0 4242 1 0000000000000000 20 4 30 10 -1",
       OwnerRow{{0x7F000001, 0xC350}, {0x7F000001, 0x223D}, 1001}},
      {"   0: " + mapped + ":C351 " + mapped +
           ":223D 01 00000000:00000000 00:00000000 00000000     0 "
           "       0 99 1",
       OwnerRow{{0x7F000001, 0xC351}, {0x7F000001, 0x223D}, 0}},
      // A real IPv6 address cannot be a peer of our IPv4 listener.
      {"   1: 00000000000000000000000001000000:C352 00000000000000000000000001000000:223D 01 "
       "00000000:00000000 00:00000000 00000000  1000 0 7 1",
       std::nullopt},
      {"   4: " + loopback + ":C350 " + loopback + " 01 00000000:00000000 00:00000000 00000000  1001",
       std::nullopt},
      {"   5: " + loopback + ":C350 " + loopback + ":223D 01 00000000:00000000 00:00000000 00000000  uid",
       std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<OwnerRow> got = ParseProcNetTcpLine(c.line);
    // Fatal on a mismatch, so that past the next line both optionals are known to hold a row.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.line;
    if (!got) continue;
    EXPECT_EQ(got->local, c.want->local) << c.line;
    EXPECT_EQ(got->remote, c.want->remote) << c.line;
    EXPECT_EQ(got->owner, c.want->owner) << c.line;
  }
}

}  // namespace
}  // namespace corvane::platform
