// One TCP connection to a network printer, every step bounded in time.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/byte_link.h"
#include "platform/env.h"
#include "util/result.h"

namespace corvane::printer {

// Whether the peer's end of stream, read after we ended ours, leaves every
// byte sent taken. Not when a reset came behind it (pending_error, the
// socket's SO_ERROR), nor when bytes beyond our FIN are unacknowledged: the
// peer closed before they came, and its system resets them. Without a count
// the pending error decides alone.
Status EndOfStreamStatus(int pending_error, std::optional<std::size_t> unacknowledged);

class TcpLink final : public platform::ByteLink {
 public:
  // env tells what the system counts of the socket; it must outlive the link.
  explicit TcpLink(platform::Env& env);
  ~TcpLink() override;
  TcpLink(const TcpLink&) = delete;
  TcpLink& operator=(const TcpLink&) = delete;

  // Connects to host (a name or an IP address, IPv6 without brackets) and
  // port, name lookup included, within timeout. A port outside 0..65535 and a
  // host holding a NUL are errors.
  Status Connect(const std::string& host, std::int64_t port, Clock::duration timeout);
  // Writes all of data, failing when deadline passes first.
  Status Write(std::string_view data, Clock::time_point deadline) override;
  // The system does not say when a peer has the bytes short of its end of
  // stream: succeeds at once.
  Status Drain(Clock::time_point) override { return Status::Ok(); }
  // Reads exactly one byte, failing when deadline passes first; what the peer
  // sends beyond it stays in the connection for the next read.
  Result<unsigned char> ReadByte(Clock::time_point deadline) override;
  // Whether the peer has already ended its side or reset the connection.
  // Reads nothing: what the peer has sent stays for later reads.
  bool PeerHasLeft();
  // Ends the sending side, then waits up to settle for the peer's end,
  // dropping what it sends meanwhile. A reset or another error fails; an end
  // of stream succeeds unless a reset came behind it or bytes went
  // unacknowledged (see EndOfStreamStatus). A peer still open when settle
  // passes counts as done: the shared drainer closes the connection once the
  // peer has closed or grace has passed (closing with unread bytes would
  // reset the connection and could drop the tail of what was written). When
  // the drainer cannot take the connection, this waits for it here instead.
  Status EndSending(Clock::duration settle, Clock::duration grace) override;

 private:
  using Done = std::function<void(const boost::system::error_code&)>;
  // Reads and drops what the peer sends until it ends its side (eof), the
  // connection fails (that error) or deadline passes (timed_out).
  boost::system::error_code ReadToEnd(Clock::time_point deadline);
  // Runs the operation that start begins until it completes or deadline
  // passes; then the socket is closed (close_on_timeout) or its operations
  // cancelled, keeping the connection usable.
  boost::system::error_code Await(Clock::time_point deadline, bool close_on_timeout,
                                  const std::function<void(Done)>& start);

  // The link's own, run only by the thread that calls it. Not one per thread:
  // a thread_local object is destroyed as its thread ends, and in the
  // Windows build (emulated TLS) that happens after its storage is freed.
  platform::Env& env_;
  boost::asio::io_context io_{1};
  boost::asio::ip::tcp::socket socket_;
};

}  // namespace corvane::printer
