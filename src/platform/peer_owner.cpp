/*
 * Finds whose process holds the far end of a TCP connection by searching a socket table for the
 * peer's own socket and comparing that row's owner with ours.
 */
#include "platform/peer_owner.h"

namespace corvane::platform {

const OwnerRow* FindPeerRow(const std::vector<OwnerRow>& rows, const TcpEnd& ours, const TcpEnd& peer) {
  for (const OwnerRow& row : rows) {
    if (row.local == peer && row.remote == ours) return &row;
  }
  return nullptr;
}

Peer OwnerVerdict(std::optional<std::uint64_t> owner, std::uint64_t me) {
  // An owner of 0 is still an owner; only an empty optional gives kUnknown.
  if (!owner) return {};
  return {*owner == me ? PeerOwner::kSameUser : PeerOwner::kOtherUser, owner};
}

Peer FindPeerOwner(const std::vector<OwnerRow>& rows, const TcpEnd& ours, const TcpEnd& peer,
                   std::uint64_t me) {
  const OwnerRow* row = FindPeerRow(rows, ours, peer);
  return row == nullptr ? Peer{} : OwnerVerdict(row->owner, me);
}

}  // namespace corvane::platform
