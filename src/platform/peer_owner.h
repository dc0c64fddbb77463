// Whose process is at the other end of a loopback TCP connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane::platform {

enum class PeerOwner { kSameUser, kOtherUser, kUnknown };

// What the system says of a connection's peer: the verdict, and the owner it
// found (Linux: a user id; Windows: a session id), to name it in the log.
struct Peer {
  PeerOwner owner = PeerOwner::kUnknown;
  std::optional<std::uint64_t> id;
};

// One end of a TCP connection: an IPv4 address (an IPv6 socket's v4-mapped
// one) and a port, both in host byte order.
struct TcpEnd {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  friend bool operator==(const TcpEnd&, const TcpEnd&) = default;
};

// One row of the system's table of TCP sockets: its two ends and who owns it
// (Linux: the user id; Windows: the session id of the owning process), when
// the system says.
struct OwnerRow {
  TcpEnd local, remote;
  std::optional<std::uint64_t> owner;
};

// The row of the peer's socket of one of our connections, whose ends are ours
// and peer: the row whose local end is peer and whose remote end is ours.
const OwnerRow* FindPeerRow(const std::vector<OwnerRow>& rows, const TcpEnd& ours, const TcpEnd& peer);

// kSameUser when owner is me, kOtherUser when it is someone else, and kUnknown
// when there is no owner to compare.
Peer OwnerVerdict(std::optional<std::uint64_t> owner, std::uint64_t me);

// The two together: kUnknown also when no row matches.
Peer FindPeerOwner(const std::vector<OwnerRow>& rows, const TcpEnd& ours, const TcpEnd& peer,
                   std::uint64_t me);

}  // namespace corvane::platform
