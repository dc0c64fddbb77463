/*
 * Gives blocking calls with deadlines on top of Asio's asynchronous operations. Connect, ReadByte,
 * Drain and the slow path of Write each pass a starter to Await, which runs the link's own I/O
 * context on the calling thread until the operation and its timer are both finished. Connect must
 * succeed first, since it opens the socket and makes it non-blocking. EndSending comes last, as it
 * may give the socket away.
 */
#include "printer/tcp_link.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "printer/name_lookups.h"
#include "printer/socket_drainer.h"

namespace corvane::printer {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

constexpr const char* kTimedOut = "tiempo de espera agotado";

Error ErrorOf(const error_code& ec) {
  if (ec == asio::error::timed_out) return MakeError(kTimedOut);
  return MakeError(ec.message());
}

}  // namespace

TcpLink::TcpLink() : socket_(io_) {}

TcpLink::~TcpLink() {
  error_code ignored;
  socket_.close(ignored);
}

error_code TcpLink::Await(Clock::time_point deadline, bool close_on_timeout,
                          const std::function<void(Done)>& start) {
  // The handlers below refer to these locals, so run() has to use up all the work before this
  // frame ends.
  std::optional<error_code> result;
  bool timed_out = false;
  asio::steady_timer timer(io_, deadline);
  timer.async_wait([&](const error_code& ec) {
    // A cancelled timer reports an error, and one that expired just as the operation finished
    // finds result set; neither may touch the socket.
    if (ec || result) return;
    timed_out = true;
    error_code ignored;
    if (close_on_timeout) {
      socket_.close(ignored);
    } else {
      socket_.cancel(ignored);
    }
  });
  // A context that has run out of work stays stopped. Without the restart, the next run() on this
  // link would return at once and run no handler.
  io_.restart();
  try {
    start([&](const error_code& ec) {
      result = ec;
      // Lets run() return now instead of sitting out the rest of the deadline.
      timer.cancel();
    });
  } catch (...) {
    // The link's I/O context outlives this call: nothing may be left in it
    // that refers to this frame. Ended operations complete as aborted.
    error_code ignored;
    socket_.close(ignored);
    timer.cancel();
    io_.run();
    throw;
  }
  io_.run();
  // Only an aborted operation is reported as a timeout. One that finished with its own result
  // while the timer was firing keeps that result.
  if (!result || (timed_out && *result == asio::error::operation_aborted)) return asio::error::timed_out;
  return *result;
}

Status TcpLink::Connect(const std::string& host, std::int64_t port, Clock::duration timeout) {
  // Taken before the lookup so both steps share one limit: with 4 seconds, a lookup of 3 leaves 1
  // for connecting.
  const Clock::time_point deadline = Clock::now() + timeout;
  if (port < 0 || port > 65535) return MakeError("puerto no válido");
  if (host.find('\0') != std::string::npos) return MakeError("nombre de host no válido");
  const auto p = static_cast<std::uint16_t>(port);
  std::vector<tcp::endpoint> endpoints;
  error_code ec;
  const asio::ip::address literal = asio::ip::make_address(host, ec);
  // An error here only means that host is a name, not a literal; ec is overwritten by Await below.
  if (!ec) {
    endpoints.emplace_back(literal, p);
  } else {
    std::optional<Result<NameLookups::Addresses>> found = SystemNameLookups().Lookup(host, deadline);
    if (!found) return MakeError(kTimedOut);
    if (!found->ok()) return found->error();
    for (const asio::ip::address& address : found->value()) endpoints.emplace_back(address, p);
  }
  // The socket is closed on timeout because async_connect would treat a mere cancel as one failed
  // endpoint and go on to the next.
  ec = Await(deadline, true, [&](Done done) {
    asio::async_connect(socket_, endpoints, [done](const error_code& e, const tcp::endpoint&) { done(e); });
  });
  if (ec) return ErrorOf(ec);
  // Writes try the socket first and wait only for what it does not take.
  socket_.non_blocking(true, ec);
  if (ec) return ErrorOf(ec);
  return Status::Ok();
}

Status TcpLink::Write(std::string_view data, Clock::time_point deadline) {
  // What the socket takes at once needs no wait: a receipt usually fits.
  error_code ec;
  // On an error write_some returns 0, so data then holds exactly the unsent tail. The asynchronous
  // write below continues from there, neither repeating nor skipping a byte.
  while (!ec && !data.empty())
    data.remove_prefix(socket_.write_some(asio::buffer(data.data(), data.size()), ec));
  if (data.empty()) return Status::Ok();
  if (ec != asio::error::would_block && ec != asio::error::try_again) return ErrorOf(ec);
  ec = Await(deadline, false, [&](Done done) {
    asio::async_write(socket_, asio::buffer(data.data(), data.size()),
                      [done](const error_code& e, std::size_t) { done(e); });
  });
  if (ec) return ErrorOf(ec);
  return Status::Ok();
}

Result<unsigned char> TcpLink::ReadByte(Clock::time_point deadline) {
  unsigned char byte = 0;
  const error_code ec = Await(deadline, false, [&](Done done) {
    asio::async_read(socket_, asio::buffer(&byte, 1), [done](const error_code& e, std::size_t) { done(e); });
  });
  if (ec) return ErrorOf(ec);
  return byte;
}

void TcpLink::EndSending(Clock::duration grace) {
  error_code ignored;
  // Shutting down comes before Adopt, which expects it, and tells the printer that the data has
  // ended.
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  if (SocketDrainer::Shared().Adopt(socket_, grace)) return;
  Drain(Clock::now() + grace);
}

void TcpLink::Drain(Clock::time_point deadline) {
  char sink[512];
  error_code ec;
  // Ends on any error, be it the peer's close or the timeout. Each round gets the same deadline,
  // so arriving bytes do not extend the grace.
  while (!ec) {
    ec = Await(deadline, false, [&](Done done) {
      socket_.async_read_some(asio::buffer(sink), [done](const error_code& e, std::size_t) { done(e); });
    });
  }
}

}  // namespace corvane::printer
