// The loopback listener with its WebSocket endpoint: connections, their
// requests and their writes.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "platform/log.h"
#include "server/clients.h"
#include "server/connection_seats.h"
#include "server/dispatcher.h"
#include "server/http_server.h"
#include "server/message_budget.h"
#include "server/worker_pool.h"

namespace corvane::server {

struct WebSocketLimits {
  // Largest incoming message; a larger one is closed with status 1009.
  std::size_t max_message = 32u << 20;
  // A write not finished this long after it began ends the connection.
  std::chrono::milliseconds write_deadline = std::chrono::seconds(10);
  // Bytes waiting to be written beyond which a connection that does not read
  // is dropped; one message is always let through whatever its size.
  std::size_t max_backlog = 16u << 20;
  // What every message may read before it needs the shared budget: a
  // well-behaved request is a few KiB, and is never held back by large ones.
  std::size_t free_bytes = 64u << 10;
  // The bytes of large messages being read or handled, all connections
  // together; a connection waits for room before it reads more.
  std::size_t message_budget = 64u << 20;
  // Connections open at once, in all and from one origin; a handshake past
  // either is answered 503.
  std::size_t max_connections = 512;
  std::size_t max_per_origin = 256;
  // HTTP requests before the upgrade: their deadline and how many may wait.
  HttpLimits http;
};

class WebSocketServer {
 public:
  // env, log, clients and dispatcher must outlive the server.
  WebSocketServer(platform::Env& env, platform::Logger& log, Clients& clients, Dispatcher& dispatcher,
                  WebSocketLimits limits = {});
  // Stops serving, then waits for requests being run (tests; the agent never stops).
  ~WebSocketServer();
  WebSocketServer(const WebSocketServer&) = delete;
  WebSocketServer& operator=(const WebSocketServer&) = delete;

  // Binds the first free port of the list (0: any), tells the dispatcher, and
  // serves on a thread of its own. Returns the port.
  Result<int> Start(const std::vector<int>& ports);

  int port() const { return http_.port(); }

  // Bytes of the message budget held at this moment (tests and figures).
  std::size_t budget_held() const { return budget_.held(); }

  // See HttpServer::set_reuse_address.
  void set_reuse_address(bool on) { http_.set_reuse_address(on); }
  // See HttpServer::set_peer_filter.
  void set_peer_filter(PeerFilter filter) { http_.set_peer_filter(std::move(filter)); }

 private:
  bool Admit(const HttpRequest& request) const;
  void Upgrade(Socket socket, HttpRequest request);

  platform::Env& env_;
  Clients& clients_;
  Dispatcher& dispatcher_;
  const WebSocketLimits limits_;
  MessageBudget budget_;
  ConnectionSeats seats_;
  WorkerPool pool_;
  HttpServer http_;
};

}  // namespace corvane::server
