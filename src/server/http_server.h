// The loopback HTTP listener: /status, and the WebSocket endpoint on every
// other path.
#pragma once

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "util/log.h"
#include "util/result.h"

namespace corvane::server {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

// Takes over a connection whose request is a WebSocket handshake.
using UpgradeHandler = std::function<void(boost::beast::tcp_stream stream, HttpRequest request)>;

// The ports tried in order by the agent.
std::vector<int> AgentPorts();

class HttpServer {
 public:
  // on_upgrade may be empty: handshakes are then refused like other requests.
  HttpServer(Logger& log, UpgradeHandler on_upgrade);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1 on the first port of the list that is free (0: any) and
  // starts serving on a thread of its own. Returns the bound port, or
  // "no hay puertos libres en [p1 p2 ...]".
  Result<int> Start(const std::vector<int>& ports);

  // Lets the listener take a port whose earlier connections linger in
  // TIME_WAIT. Only for systems where this never lets two listeners share a
  // port (Linux); Windows' SO_REUSEADDR would.
  void set_reuse_address(bool on) { reuse_address_ = on; }

  // The bound port; 0 before Start succeeds.
  int port() const { return port_; }

  boost::asio::io_context& io() { return ioc_; }

 private:
  class Impl;
  Logger& log_;
  UpgradeHandler on_upgrade_;
  boost::asio::io_context ioc_{1};
  std::shared_ptr<Impl> impl_;
  std::thread thread_;
  int port_ = 0;
  bool reuse_address_ = false;
};

}  // namespace corvane::server
