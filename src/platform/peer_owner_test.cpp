#include "platform/peer_owner.h"

#include <gtest/gtest.h>

namespace corvane::platform {
namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

TcpEnd End(std::uint16_t port, std::uint32_t address = kLoopback) { return {address, port}; }

TEST(FindPeerOwnerTest, TheRowOfThePeersSocketDecides) {
  const TcpEnd ours = End(8765), peer = End(50000);
  // Our own socket of the connection (ends the other way round), a listener,
  // and other connections come before the peer's row; owners are session ids.
  const std::vector<OwnerRow> table = {
      {ours, peer, 1},                    // our end, owned by us
      {End(8765), End(0, 0), 1},          // the listener
      {End(50000, 0x7F000002), ours, 2},  // same port, another loopback address
      {End(50001), ours, 2},              // another peer
  };
  const struct {
    const char* name;
    std::vector<OwnerRow> extra;
    std::uint64_t me;
    PeerOwner want;
  } cases[] = {
      {"same session", {{peer, ours, 1}}, 1, PeerOwner::kSameUser},
      {"another session", {{peer, ours, 2}}, 1, PeerOwner::kOtherUser},
      {"session 0 is someone else", {{peer, ours, 0}}, 1, PeerOwner::kOtherUser},
      {"owner not told (wine gives pid 0)", {{peer, ours, std::nullopt}}, 1, PeerOwner::kUnknown},
      {"no row for the peer", {}, 1, PeerOwner::kUnknown},
      {"the peer's row with its ends swapped is ours", {{ours, peer, 2}}, 1, PeerOwner::kUnknown},
  };
  EXPECT_EQ(FindPeerOwner({{peer, ours, 2}}, ours, peer, 1).id, std::optional<std::uint64_t>(2));
  for (const auto& c : cases) {
    std::vector<OwnerRow> rows = table;
    rows.insert(rows.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(FindPeerOwner(rows, ours, peer, c.me).owner, c.want) << c.name;
  }
}

}  // namespace
}  // namespace corvane::platform
