#include "printer/socket_drainer.h"

#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <system_error>

namespace corvane::printer {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

}  // namespace

// One connection being drained; owned by its pending operations.
struct SocketDrainer::Drain : std::enable_shared_from_this<Drain> {
  Drain(SocketDrainer& owner, asio::io_context& io, tcp::socket s, std::chrono::steady_clock::duration grace)
      : owner(owner), socket(std::move(s)), timer(io, grace) {}

  void Start() {
    auto self = shared_from_this();
    timer.async_wait([self](const error_code& ec) {
      if (!ec) self->Close();
    });
    Read();
  }
  void Read() {
    auto self = shared_from_this();
    socket.async_read_some(asio::buffer(sink), [self](const error_code& ec, std::size_t) {
      if (ec) return self->Close();
      self->Read();
    });
  }
  void Close() {
    if (closed) return;
    closed = true;
    error_code ignored;
    timer.cancel();
    socket.close(ignored);
    owner.Finished();
  }

  SocketDrainer& owner;
  tcp::socket socket;
  asio::steady_timer timer;
  std::array<char, 4096> sink{};
  bool closed = false;
};

SocketDrainer& SocketDrainer::Shared() {
  // Never destroyed: senders may hand over connections until the very end.
  static SocketDrainer* drainer = new SocketDrainer();
  return *drainer;
}

SocketDrainer::SocketDrainer() : work_(asio::make_work_guard(io_)) {}

SocketDrainer::~SocketDrainer() {
  work_.reset();
  io_.stop();
  std::lock_guard<std::mutex> lock(mu_);
  if (thread_.joinable()) thread_.join();
}

bool SocketDrainer::EnsureThread() {
  std::lock_guard<std::mutex> lock(mu_);
  if (thread_.joinable()) return true;
  try {
    thread_ = std::thread([this] { io_.run(); });
  } catch (const std::system_error&) {
    return false;  // the caller drains on its own thread
  }
  return true;
}

bool SocketDrainer::Adopt(tcp::socket& socket, std::chrono::steady_clock::duration grace) {
  if (!EnsureThread()) return false;
  error_code ec;
  const tcp::endpoint local = socket.local_endpoint(ec);
  if (ec) return false;
  // Moving the descriptor onto the drainer's own I/O context; a platform
  // that cannot do this keeps the socket with the caller.
  const tcp::socket::native_handle_type handle = socket.release(ec);
  if (ec) return false;
  tcp::socket adopted(io_);
  // Registering a descriptor fails only when the system is out of memory;
  // the descriptor is then lost, but the bytes were sent all the same.
  adopted.assign(local.protocol(), handle, ec);
  if (ec) return true;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++pending_;
  }
  auto drain = std::make_shared<Drain>(*this, io_, std::move(adopted), grace);
  asio::post(io_, [drain] { drain->Start(); });
  return true;
}

std::size_t SocketDrainer::Pending() const {
  std::lock_guard<std::mutex> lock(mu_);
  return pending_;
}

void SocketDrainer::Finished() {
  std::lock_guard<std::mutex> lock(mu_);
  --pending_;
}

}  // namespace corvane::printer
