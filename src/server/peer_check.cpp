/*
 * Asks the platform who owns the far end of a socket and refuses any answer but this user. The
 * self-check first puts that question about a connection this process makes to itself; if the
 * answer is not kSameUser, every later socket is admitted without a lookup. It must finish before
 * connections arrive, since enabled_ is read without the lock.
 */
#include "server/peer_check.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <string>

namespace corvane::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

PeerCheck::PeerCheck(platform::Env& env, platform::Logger& log) : env_(env), log_(log) {}

bool PeerCheck::SelfCheck() {
  platform::PeerOwner found = platform::PeerOwner::kUnknown;
  try {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    tcp::socket mine(io);
    mine.connect(acceptor.local_endpoint());
    // One thread can play both ends: the listening socket completes the connection before accept
    // is called.
    tcp::socket accepted = acceptor.accept();
    found = env_.PeerOf(accepted.native_handle()).owner;
  } catch (const boost::system::system_error&) {
    // No loopback connection to be had: nothing can be told either.
  }
  enabled_ = found == platform::PeerOwner::kSameUser;
  if (!enabled_) {
    log_.Line(
        "este sistema no dice de qué usuario es cada conexión local: se atienden todas, de cualquier "
        "usuario");
  }
  return enabled_;
}

bool PeerCheck::Admit(Socket& socket) {
  if (!enabled_) return true;
  const platform::Peer peer = env_.PeerOf(socket.native_handle());
  if (peer.owner == platform::PeerOwner::kSameUser) return true;
  std::lock_guard<std::mutex> lock(mu_);
  // Peers without an id all share the one empty entry, so they are logged once between them.
  if (logged_.insert(peer.id).second) {
    log_.Line(peer.id ? "conexión de otro usuario rechazada (" + std::to_string(*peer.id) + ")"
                      : "conexión rechazada: no se sabe de qué usuario es");
  }
  return false;
}

}  // namespace corvane::server
