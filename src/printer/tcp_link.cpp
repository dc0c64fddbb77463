#include "printer/tcp_link.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/detail/socket_option.hpp>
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
constexpr const char* kCut = "la impresora cortó la conexión sin recibir todo el trabajo";

// SO_ERROR: the error a connection ended with that no call has reported yet;
// reading it clears it. Asio names no option for it, but the socket headers
// it includes define the name on both systems.
using PendingError = asio::detail::socket_option::integer<BOOST_ASIO_OS_DEF(SOL_SOCKET), SO_ERROR>;

Error ErrorOf(const error_code& ec) {
  if (ec == asio::error::timed_out) return MakeError(kTimedOut);
  return MakeError(ec.message());
}

// The error of a connection that failed while or after sending: a reset says
// the printer threw away what it had not read.
Error SendError(const error_code& ec) {
  if (ec == asio::error::connection_reset || ec == asio::error::broken_pipe) return MakeError(kCut);
  return ErrorOf(ec);
}

}  // namespace

Status EndOfStreamStatus(int pending_error, std::optional<std::size_t> unacknowledged) {
  if (pending_error != 0) return MakeError(kCut);
  // One left may be our FIN, which crossed the printer's after it had read
  // everything; a byte of data would make two.
  if (unacknowledged && *unacknowledged > 1) return MakeError(kCut);
  return Status::Ok();
}

TcpLink::TcpLink(platform::Env& env) : env_(env), socket_(io_) {}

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
  while (!ec && !data.empty())
    data.remove_prefix(socket_.write_some(asio::buffer(data.data(), data.size()), ec));
  if (data.empty()) return Status::Ok();
  if (ec != asio::error::would_block && ec != asio::error::try_again) return SendError(ec);
  ec = Await(deadline, false, [&](Done done) {
    asio::async_write(socket_, asio::buffer(data.data(), data.size()),
                      [done](const error_code& e, std::size_t) { done(e); });
  });
  if (ec) return SendError(ec);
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

bool TcpLink::PeerHasLeft() {
  char byte = 0;
  error_code ec;
  // The socket does not block (see Connect): nothing to read is would_block.
  socket_.receive(asio::buffer(&byte, 1), tcp::socket::message_peek, ec);
  return ec && ec != asio::error::would_block && ec != asio::error::try_again;
}

// How a printer's end is seen. One that reads to our end of stream and then
// closes sends a clean end about one round trip after our FIN, and by then
// has acknowledged every byte and the FIN. One that closes with our bytes
// unread makes its system send a reset instead of a FIN: a read (or a write
// still going) fails with it, on Linux as on Windows and wine. One that
// closed before our bytes reached it sends its FIN first, and its system
// answers our bytes with a reset about one round trip later. When the FIN
// came before we wrote, PeerHasLeft saw it. Otherwise the read returns the
// end of stream, and the reset comes behind it or not yet: on Linux it then
// shows in SO_ERROR (EPIPE or ECONNRESET), under wine nowhere (tried here);
// either way the FIN acknowledged none of our bytes, which is what the count
// of unacknowledged bytes tells where the system gives it (Linux). Without
// it (Windows) such a crossing passes for a delivery.
Status TcpLink::EndSending(Clock::duration settle, Clock::duration grace) {
  error_code ec;
  // Fails only on a connection already reset, which the read below reports.
  socket_.shutdown(tcp::socket::shutdown_send, ec);
  ec = ReadToEnd(Clock::now() + settle);
  if (ec == asio::error::eof) {
    PendingError pending;
    socket_.get_option(pending, ec);
    if (ec) return ErrorOf(ec);
    return EndOfStreamStatus(pending.value(), env_.UnacknowledgedBytes(socket_.native_handle()));
  }
  if (ec != asio::error::timed_out) return SendError(ec);
  if (!SocketDrainer::Shared().Adopt(socket_, grace)) ReadToEnd(Clock::now() + grace);
  return Status::Ok();
}

error_code TcpLink::ReadToEnd(Clock::time_point deadline) {
  char sink[512];
  error_code ec;
  while (!ec) {
    ec = Await(deadline, false, [&](Done done) {
      socket_.async_read_some(asio::buffer(sink), [done](const error_code& e, std::size_t) { done(e); });
    });
  }
  return ec;
}

}  // namespace corvane::printer
