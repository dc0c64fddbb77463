// The loopback HTTP listener: /status, and the WebSocket endpoint on every
// other path.
#pragma once

#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "util/result.h"

namespace corvane::server {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

// Connections live on the server's one I/O thread, so their handlers never run
// concurrently and need no strand; the concrete executor keeps every
// operation free of type erasure.
using IoExecutor = boost::asio::io_context::executor_type;
using Socket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, IoExecutor>;

// Takes over a connection whose request is a WebSocket handshake.
using UpgradeHandler = std::function<void(Socket socket, HttpRequest request)>;
// Whether a handshake may become a WebSocket now; one refused is answered 503.
// Called on the I/O thread just before the upgrade handler, in the same turn.
using AdmitHandler = std::function<bool(const HttpRequest& request)>;
// Whether a new connection's peer may be served, asked on the I/O thread
// before anything is read from it. A connection refused is answered 403 on
// /status, with a fixed body, and closed at any other request.
using PeerFilter = std::function<bool(Socket& socket)>;

struct HttpLimits {
  // From a connection's arrival, or its last answer, to the end of its next
  // request; a connection that takes longer is closed. A request line and
  // headers take milliseconds from a browser.
  std::chrono::milliseconds request_deadline = std::chrono::seconds(10);
  // Connections not yet answered or upgraded. When a new one comes and there
  // are this many, the oldest that has been silent for evict_after is closed
  // to let it in; when none has, it waits in the system's queue. So sockets
  // that never speak cannot hold every descriptor, and a page, whose
  // handshake comes within milliseconds, gets through.
  std::size_t max_pending = 256;
  std::chrono::milliseconds evict_after = std::chrono::milliseconds(50);
};

class HttpServer {
 public:
  // on_upgrade may be empty: handshakes are then refused like other requests.
  // admit may be empty: every handshake is taken.
  HttpServer(platform::Logger& log, UpgradeHandler on_upgrade, AdmitHandler admit = {},
             HttpLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1 on the first port of the list that is free (0: any) and
  // starts serving on a thread of its own. Returns the bound port, or
  // "no hay puertos libres en [p1 p2 ...]".
  Result<int> Start(const std::vector<int>& ports);

  // Start in two steps, for a caller that must know the port before the
  // first connection arrives. Serve REQUIRES: Bind succeeded.
  Result<int> Bind(const std::vector<int>& ports);
  void Serve();

  // Stops serving and waits for the serving thread; handlers not yet run are
  // kept until destruction. The agent never stops; tests do.
  void Stop();

  // Lets the listener take a port whose earlier connections linger in
  // TIME_WAIT. Only for systems where this never lets two listeners share a
  // port (Linux); Windows' SO_REUSEADDR would.
  void set_reuse_address(bool on) { reuse_address_ = on; }

  // Sets the filter of new connections; none lets every one in. REQUIRES:
  // called before Start or Serve.
  void set_peer_filter(PeerFilter filter) { peer_filter_ = std::move(filter); }

  // The bound port; 0 before Start succeeds.
  int port() const { return port_; }

  boost::asio::io_context& io() { return ioc_; }

 private:
  class Impl;
  platform::Logger& log_;
  UpgradeHandler on_upgrade_;
  AdmitHandler admit_;
  const HttpLimits limits_;
  boost::asio::io_context ioc_{1};
  std::shared_ptr<Impl> impl_;
  std::thread thread_;
  int port_ = 0;
  bool reuse_address_ = false;
  PeerFilter peer_filter_;
};

}  // namespace corvane::server
