// Whose is the other end of a loopback connection, from the system's table of
// TCP connections with their owning processes (GetExtendedTcpTable), and the
// session each process runs in (ProcessIdToSessionId).
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/win32/peer_owner_rows.h"
#include "platform/win32/windows_api.h"
// After <windows.h>.
#include <iphlpapi.h>

#include <optional>
#include <vector>

#include "platform/native_env.h"

namespace corvane::platform {
namespace {

std::optional<TcpEnd> EndOf(const sockaddr_storage& a) {
  if (a.ss_family != AF_INET) return std::nullopt;  // the listener is 127.0.0.1
  const auto& in = reinterpret_cast<const sockaddr_in&>(a);
  return TcpEnd{ntohl(in.sin_addr.s_addr), ntohs(in.sin_port)};
}

// One table of GetExtendedTcpTable, for family, as raw bytes.
std::vector<char> Table(ULONG family) {
  std::vector<char> buffer;
  ULONG size = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD rc = ::GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, family,
                                           TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    if (rc == NO_ERROR) return buffer;
    if (rc != ERROR_INSUFFICIENT_BUFFER) return {};
    buffer.resize(size + 4096);  // room for connections made meanwhile
    size = static_cast<ULONG>(buffer.size());
  }
  return {};
}

// The session of a process: nothing for pid 0 (the system idle process, and
// what wine gives every connection) or a process that has gone.
std::optional<std::uint64_t> SessionOf(std::uint64_t pid) {
  DWORD session = 0;
  if (pid == 0 || !::ProcessIdToSessionId(static_cast<DWORD>(pid), &session)) return std::nullopt;
  return session;
}

}  // namespace

Peer NativeEnv::PeerOf(NativeSocket socket) {
  const auto s = static_cast<SOCKET>(socket);
  sockaddr_storage ours_addr{}, peer_addr{};
  int len = sizeof ours_addr;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&ours_addr), &len) != 0) return {};
  len = sizeof peer_addr;
  if (::getpeername(s, reinterpret_cast<sockaddr*>(&peer_addr), &len) != 0) return {};
  const std::optional<TcpEnd> ours = EndOf(ours_addr), peer = EndOf(peer_addr);
  if (!ours || !peer) return {};
  // The rows' owners are process ids here; only the peer's is looked up.
  std::vector<OwnerRow> rows = RowsOfTable(Table(AF_INET));
  std::vector<OwnerRow> mapped = RowsOfTable6(Table(AF_INET6));
  rows.insert(rows.end(), mapped.begin(), mapped.end());
  const OwnerRow* row = FindPeerRow(rows, *ours, *peer);
  if (row == nullptr || !row->owner) return {};
  DWORD me = 0;
  if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &me)) return {};
  return OwnerVerdict(SessionOf(*row->owner), me);
}

}  // namespace corvane::platform
