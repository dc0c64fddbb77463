// One WebSocket connection as the dispatcher and the methods see it.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "target/print_target.h"
#include "util/json.h"

namespace corvane::server {

class Connection {
 public:
  Connection(std::string origin_header, std::string challenge)
      : origin(std::move(origin_header)), nonce(std::move(challenge)) {}
  virtual ~Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Queues one message (text must be one compact JSON object and a line feed)
  // and returns at once; false when the connection has ended or is dropped
  // for not reading what it was sent. Safe from any thread.
  virtual bool WriteText(std::shared_ptr<const std::string> text) = 0;

  // Sends value as one message.
  bool Write(const Json& value) {
    return WriteText(std::make_shared<const std::string>(DumpCompact(value) + "\n"));
  }

  // The Origin header of the handshake exactly as sent; empty when absent.
  const std::string origin;
  // The challenge, made when the connection opened.
  const std::string nonce;
  // Set once by the origin gate or by auth, never cleared. Set only by the
  // request runner, which runs one request of the connection at a time; read
  // by whoever sends events.
  std::atomic<bool> authed{false};
  // Set with authed when a signature let the connection in.
  std::atomic<bool> signed_in{false};
  // Set once the connection may hear events (see Clients), never cleared.
  std::atomic<bool> hears_events{false};

  // The printers this connection subscribes to, by target key; guarded by smu.
  std::mutex smu;
  std::map<std::string, target::PrintTarget> subs;
};

}  // namespace corvane::server
