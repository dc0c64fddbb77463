// Ends sent connections off the sender's path. A printer may keep its side
// open after the last byte; closing while it still sends would reset the
// connection and could drop the tail of what was written, so its bytes are
// read and dropped until it closes or a grace period passes. One thread does
// this for every connection, so a sender that has handed its bytes over does
// not wait for the printer.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

namespace corvane::printer {

class SocketDrainer {
 public:
  // The process's drainer; its thread starts at the first Adopt and lives
  // as long as the process.
  static SocketDrainer& Shared();

  SocketDrainer();
  // Stops the thread; connections still draining are closed.
  ~SocketDrainer();
  SocketDrainer(const SocketDrainer&) = delete;
  SocketDrainer& operator=(const SocketDrainer&) = delete;

  // Takes over a connected socket whose sending side is shut down, and
  // closes it once the peer has closed or grace has passed. Returns false,
  // leaving the socket with the caller, when it cannot be taken over (no
  // thread to be had, or a platform that cannot move a socket).
  bool Adopt(boost::asio::ip::tcp::socket& socket, std::chrono::steady_clock::duration grace);

  // Connections taken over and not yet closed.
  std::size_t Pending() const;

 private:
  struct Drain;
  bool EnsureThread();
  void Finished();

  boost::asio::io_context io_{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  mutable std::mutex mu_;
  std::thread thread_;       // under mu_
  std::size_t pending_ = 0;  // under mu_
};

}  // namespace corvane::printer
