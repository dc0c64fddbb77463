// Serving only the agent's own user: on a machine shared by several users
// (a terminal server, fast user switching), each runs an agent of their own,
// and a connection from another user's process is not served.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

#include "platform/env.h"
#include "platform/log.h"
#include "server/http_server.h"

namespace corvane::server {

class PeerCheck {
 public:
  // env and log must outlive the check.
  PeerCheck(platform::Env& env, platform::Logger& log);

  // Looks this process up once, through a loopback connection to itself.
  // Where the system cannot tell (it does not find this process), logs so
  // once and lets every connection in from then on. Returns whether
  // connections are told apart.
  bool SelfCheck();

  // Whether the socket's peer is this user's. Another user's, or one whose
  // owner cannot be found, is refused, and logged once per owner.
  bool Admit(Socket& socket);

  // The filter for HttpServer::set_peer_filter.
  PeerFilter Filter() {
    return [this](Socket& s) { return Admit(s); };
  }

 private:
  platform::Env& env_;
  platform::Logger& log_;
  bool enabled_ = true;  // set by SelfCheck, before any connection
  std::mutex mu_;
  std::set<std::optional<std::uint64_t>> logged_;  // owners refused so far
};

}  // namespace corvane::server
