// Whose is the other end of a loopback connection, from the kernel: the
// socket diagnostics over netlink (one exact lookup, as ss makes), or where
// that is not to be had, the tables in /proc/net.
#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/native_env.h"
#include "platform/posix/fd.h"
#include "platform/posix/proc_net_tcp.h"

namespace corvane::platform {
namespace {

// The end of a socket as getsockname or getpeername gives it.
std::optional<TcpEnd> EndOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(a);
    return TcpEnd{ntohl(in.sin_addr.s_addr), ntohs(in.sin_port)};
  }
  if (a.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(a);
    if (!IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) return std::nullopt;
    std::uint32_t v4;
    std::memcpy(&v4, in6.sin6_addr.s6_addr + 12, 4);
    return TcpEnd{ntohl(v4), ntohs(in6.sin6_port)};
  }
  return std::nullopt;
}

// What the socket diagnostics said: whether they answered at all, and the
// owner's user id when they found the socket.
struct DiagAnswer {
  bool answered = false;
  std::optional<std::uint32_t> uid;
};

// Asks the kernel, over the socket diagnostics socket nl, for the socket whose
// own end is `local` and whose other end is `remote`, as a socket of family
// (AF_INET, or AF_INET6 with v4-mapped addresses).
DiagAnswer DiagOwner(const Fd& nl, int family, const TcpEnd& local, const TcpEnd& remote) {
  if (nl.get() < 0) return {};
  struct {
    nlmsghdr header;
    inet_diag_req_v2 req;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST;
  ask.req.sdiag_family = static_cast<std::uint8_t>(family);
  ask.req.sdiag_protocol = IPPROTO_TCP;
  ask.req.idiag_states = ~0U;
  ask.req.id.idiag_sport = htons(local.port);
  ask.req.id.idiag_dport = htons(remote.port);
  ask.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  ask.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  if (family == AF_INET) {
    ask.req.id.idiag_src[0] = htonl(local.address);
    ask.req.id.idiag_dst[0] = htonl(remote.address);
  } else {
    ask.req.id.idiag_src[2] = ask.req.id.idiag_dst[2] = htonl(0xFFFF);
    ask.req.id.idiag_src[3] = htonl(local.address);
    ask.req.id.idiag_dst[3] = htonl(remote.address);
  }
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(nl.get(), &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
    return {};
  alignas(nlmsghdr) char answer[8192];
  const ssize_t n = ::recv(nl.get(), answer, sizeof answer, 0);
  if (n < 0) return {};
  const auto* reply = reinterpret_cast<const nlmsghdr*>(answer);
  if (!NLMSG_OK(reply, static_cast<unsigned>(n))) return {};
  if (reply->nlmsg_type == NLMSG_ERROR && reply->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
    // No such socket is an answer; anything else (not allowed, not built
    // into this kernel) is none.
    const int error = -static_cast<const nlmsgerr*>(NLMSG_DATA(reply))->error;
    return {error == ENOENT, std::nullopt};
  }
  if (reply->nlmsg_type != SOCK_DIAG_BY_FAMILY || reply->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
    return {};
  return {true, static_cast<const inet_diag_msg*>(NLMSG_DATA(reply))->idiag_uid};
}

}  // namespace

Peer NativeEnv::PeerOf(NativeSocket socket) {
  const int fd = static_cast<int>(socket);
  sockaddr_storage ours_addr{}, peer_addr{};
  socklen_t len = sizeof ours_addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ours_addr), &len) != 0) return {};
  len = sizeof peer_addr;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer_addr), &len) != 0) return {};
  const std::optional<TcpEnd> ours = EndOf(ours_addr), peer = EndOf(peer_addr);
  if (!ours || !peer) return {};
  const std::uint32_t me = ::geteuid();
  const Fd nl(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  bool answered = false;
  for (int family : {AF_INET, AF_INET6}) {
    const DiagAnswer a = DiagOwner(nl, family, *peer, *ours);
    if (a.uid) return OwnerVerdict(*a.uid, me);
    answered = answered || a.answered;
  }
  // Found in neither family: the peer has gone already.
  if (answered) return {};
  return FindPeerOwner(ProcNetTcpRows(), *ours, *peer, me);
}

}  // namespace corvane::platform
