// Loopback TCP peers that misbehave in the ways network printers do.
#pragma once

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace corvane::testing {

// A loopback port where nothing listens (bound once, then let go).
int FreeLoopbackPort();

// Sends request to 127.0.0.1:port and returns everything answered until the
// server closes the connection.
std::string RoundTrip(int port, const std::string& request);

// Whether this system counts a connected socket's unacknowledged bytes
// (Env::UnacknowledgedBytes); Linux does, wine does not.
bool SystemCountsUnacknowledgedBytes();

// A loopback listener that never accepts and whose queue is already full, so
// a new connection hangs in its handshake (on Linux; Windows refuses it).
class FullListener {
 public:
  FullListener();
  int port() const { return port_; }

 private:
  boost::asio::io_context io_{1};
  boost::asio::ip::tcp::acceptor acceptor_{io_};
  boost::asio::ip::tcp::socket filler_{io_};
  int port_ = 0;
};

// A loopback printer that serves one connection on a thread of its own. It
// reads until the end of stream, then closes or keeps its side open until
// destroyed (at_end). Given a read_limit, it stops reading there and closes
// once a byte beyond it has come: bytes are left unread, so the system resets
// the connection instead of ending it.
class OneConnectionPrinter {
 public:
  static constexpr std::size_t kEverything = std::numeric_limits<std::size_t>::max();
  enum class AtEnd { kClose, kKeepOpen };

  explicit OneConnectionPrinter(AtEnd at_end, std::size_t read_limit = kEverything);
  ~OneConnectionPrinter();
  OneConnectionPrinter(const OneConnectionPrinter&) = delete;
  OneConnectionPrinter& operator=(const OneConnectionPrinter&) = delete;

  int port() const { return port_; }
  // What it has read so far.
  std::string Received() const;

 private:
  // On the serving thread.
  void Read();
  void Close();
  void Stop();

  const AtEnd at_end_;
  const std::size_t read_limit_;
  boost::asio::io_context io_{1};
  boost::asio::ip::tcp::acceptor acceptor_{io_};
  boost::asio::ip::tcp::socket socket_{io_};
  std::array<char, 4096> buf_{};
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;  // guards received_
  std::string received_;
};

// A loopback printer that accepts one connection, ends its own sending side
// at once and never reads, with the smallest receive buffer the system
// allows: most of what is sent to it stays unacknowledged.
class HalfClosingPrinter {
 public:
  HalfClosingPrinter();
  ~HalfClosingPrinter();
  HalfClosingPrinter(const HalfClosingPrinter&) = delete;
  HalfClosingPrinter& operator=(const HalfClosingPrinter&) = delete;

  int port() const { return port_; }

 private:
  boost::asio::io_context io_{1};
  boost::asio::ip::tcp::acceptor acceptor_{io_};
  boost::asio::ip::tcp::socket socket_{io_};
  int port_ = 0;
  std::thread thread_;
};

}  // namespace corvane::testing
