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

#include "printer/socket_drainer.h"

namespace corvane {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

constexpr const char* kTimedOut = "tiempo de espera agotado";

Error ErrorOf(const error_code& ec) {
  if (ec == asio::error::timed_out) return MakeError(kTimedOut);
  return MakeError(ec.message());
}

// Looks a host name up on a thread of its own, so that a name server that
// does not answer costs no more than the caller's deadline; a late answer is
// dropped with the thread.
Result<std::vector<tcp::endpoint>> Resolve(const std::string& host, std::uint16_t port,
                                           TcpLink::Clock::time_point deadline) {
  struct Lookup {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    error_code ec;
    std::vector<tcp::endpoint> endpoints;
  };
  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, host, port] {
      error_code ec;
      std::vector<tcp::endpoint> endpoints;
      try {
        asio::io_context io(1);
        tcp::resolver resolver(io);
        for (const auto& entry :
             resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, ec)) {
          endpoints.push_back(entry.endpoint());
        }
      } catch (const std::exception&) {
        ec = asio::error::no_memory;
      }
      std::lock_guard<std::mutex> lock(lookup->mu);
      lookup->ec = ec;
      lookup->endpoints = std::move(endpoints);
      lookup->done = true;
      lookup->cv.notify_all();
    }).detach();
  } catch (const std::exception& e) {
    return MakeError(e.what());
  }
  std::unique_lock<std::mutex> lock(lookup->mu);
  if (!lookup->cv.wait_until(lock, deadline, [&] { return lookup->done; })) return MakeError(kTimedOut);
  if (lookup->ec) return ErrorOf(lookup->ec);
  if (lookup->endpoints.empty()) return ErrorOf(asio::error::host_not_found);
  return std::move(lookup->endpoints);
}

asio::io_context& ThreadIo() {
  thread_local asio::io_context io(1);
  return io;
}

}  // namespace

TcpLink::TcpLink() : io_(ThreadIo()), socket_(io_) {}

TcpLink::~TcpLink() {
  error_code ignored;
  socket_.close(ignored);
}

error_code TcpLink::Await(Clock::time_point deadline, bool close_on_timeout,
                          const std::function<void(Done)>& start) {
  std::optional<error_code> result;
  bool timed_out = false;
  asio::steady_timer timer(io_, deadline);
  timer.async_wait([&](const error_code& ec) {
    if (ec || result) return;
    timed_out = true;
    error_code ignored;
    if (close_on_timeout) {
      socket_.close(ignored);
    } else {
      socket_.cancel(ignored);
    }
  });
  io_.restart();
  try {
    start([&](const error_code& ec) {
      result = ec;
      timer.cancel();
    });
  } catch (...) {
    // The thread's I/O context outlives this call: nothing may be left in it
    // that refers to this frame. Ended operations complete as aborted.
    error_code ignored;
    socket_.close(ignored);
    timer.cancel();
    io_.run();
    throw;
  }
  io_.run();
  if (!result || (timed_out && *result == asio::error::operation_aborted)) return asio::error::timed_out;
  return *result;
}

Status TcpLink::Connect(const std::string& host, std::int64_t port, Clock::duration timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  if (port < 0 || port > 65535) return MakeError("puerto no válido");
  if (host.find('\0') != std::string::npos) return MakeError("nombre de host no válido");
  const auto p = static_cast<std::uint16_t>(port);
  std::vector<tcp::endpoint> endpoints;
  error_code ec;
  const asio::ip::address literal = asio::ip::make_address(host, ec);
  if (!ec) {
    endpoints.emplace_back(literal, p);
  } else {
    Result<std::vector<tcp::endpoint>> r = Resolve(host, p, deadline);
    if (!r.ok()) return r.error();
    endpoints = std::move(r.value());
  }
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
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  if (SocketDrainer::Shared().Adopt(socket_, grace)) return;
  Drain(Clock::now() + grace);
}

void TcpLink::Drain(Clock::time_point deadline) {
  char sink[512];
  error_code ec;
  while (!ec) {
    ec = Await(deadline, false, [&](Done done) {
      socket_.async_read_some(asio::buffer(sink), [done](const error_code& e, std::size_t) { done(e); });
    });
  }
}

}  // namespace corvane
