// The stream beneath a WebSocket session's library: it turns the replies to
// pipelined requests into one socket write.
//
// A burst of requests arrives in one read; the library then works through
// what it has read without touching the socket, and what it writes meanwhile
// is gathered: those writes complete at once. The gathered bytes go out in
// one write when the library next asks the socket for input, when the session
// calls Flush (it stops reading for a while), or once they reach kGatherLimit.
// Past the limit a write completes only once its bytes are on the socket, so
// a peer that does not read holds back its connection as a plain socket
// would. Outside a burst, writes go straight to the socket.
//
// All of it runs on the connection's one I/O thread.
#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/http_server.h"

namespace corvane::server {

class GatheringStream {
 public:
  using executor_type = Socket::executor_type;
  using next_layer_type = Socket;
  using ErrorCode = boost::beast::error_code;

  static constexpr std::size_t kGatherLimit = 64 * 1024;

  explicit GatheringStream(Socket socket);
  ~GatheringStream();
  GatheringStream(GatheringStream&&) = delete;
  GatheringStream& operator=(GatheringStream&&) = delete;

  executor_type get_executor() noexcept { return socket_.get_executor(); }
  Socket& next_layer() noexcept { return socket_; }
  const Socket& next_layer() const noexcept { return socket_; }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(ErrorCode, std::size_t)>(
        [this](auto handler, const Buffers& b) {
          Flush();
          socket_.async_read_some(
              b, [state = state_, h = std::move(handler)](ErrorCode ec, std::size_t n) mutable {
                // What the library reads now, it works through before it reads again.
                state->gathering = !ec && n > 0;
                std::move(h)(ec, n);
              });
        },
        token, buffers);
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(ErrorCode, std::size_t)>(
        [this](auto handler, const Buffers& b) { Write(b, std::move(handler)); }, token, buffers);
  }

  // Ends a burst: what was gathered goes out now.
  void Flush();

  // Calls done once everything written so far is on the socket (or failed).
  template <class Handler>
  void AsyncDrain(Handler done) {
    Flush();
    Wait(0, std::move(done), [](Handler& h, ErrorCode ec, std::size_t) {
      return boost::beast::bind_front_handler(std::move(h), ec);
    });
  }

  // Since when the socket has been taking a write, if it is.
  std::optional<std::chrono::steady_clock::time_point> WritingSince() const;

  // Writes made on the socket, for tests and benchmarks.
  std::uint64_t socket_writes() const { return state_->socket_writes; }

 private:
  // A write, or a drain, that completes once its bytes are on the socket.
  struct Waiter {
    virtual ~Waiter() = default;
    virtual void Complete(const executor_type& ex, ErrorCode ec) = 0;
  };

  struct State {
    Socket* socket = nullptr;  // null once the stream is gone
    bool gathering = false;
    bool writing = false;
    ErrorCode failed;
    std::string pending;
    std::vector<std::unique_ptr<Waiter>> waiting;
    std::string flight;
    std::vector<std::unique_ptr<Waiter>> flying;
    std::chrono::steady_clock::time_point writing_since;
    std::uint64_t socket_writes = 0;
  };

  template <class Buffers, class Handler>
  void Write(const Buffers& buffers, Handler handler) {
    State& s = *state_;
    const std::size_t size = boost::asio::buffer_size(buffers);
    if (s.failed) {
      boost::asio::post(get_executor(), boost::beast::bind_front_handler(std::move(handler), s.failed, 0));
      return;
    }
    if (!s.gathering && !s.writing && s.pending.empty()) return Pass(buffers, std::move(handler));
    for (const auto b : boost::beast::buffers_range_ref(buffers)) {
      s.pending.append(static_cast<const char*>(b.data()), b.size());
    }
    if (s.gathering && s.pending.size() + s.flight.size() <= kGatherLimit) {
      boost::asio::post(get_executor(),
                        boost::beast::bind_front_handler(std::move(handler), ErrorCode(), size));
      return;
    }
    Wait(size, std::move(handler), [](Handler& h, ErrorCode ec, std::size_t n) {
      return boost::beast::bind_front_handler(std::move(h), ec, ec ? 0 : n);
    });
  }

  // Nothing to gather with: the bytes go to the socket as they are.
  template <class Buffers, class Handler>
  void Pass(const Buffers& buffers, Handler handler) {
    StartWriting(*state_);
    socket_.async_write_some(buffers,
                             [state = state_, h = std::move(handler)](ErrorCode ec, std::size_t n) mutable {
                               Written(state, ec);
                               std::move(h)(ec, n);
                             });
  }

  template <class Handler, class Bind>
  void Wait(std::size_t size, Handler handler, Bind bind) {
    struct Of final : Waiter {
      Of(Handler h, std::size_t n, Bind b) : handler(std::move(h)), size(n), bind(b) {}
      void Complete(const executor_type& ex, ErrorCode ec) override {
        boost::asio::post(ex, bind(handler, ec, size));
      }
      Handler handler;
      std::size_t size;
      Bind bind;
    };
    State& s = *state_;
    if (s.failed || (!s.writing && s.pending.empty())) {
      Of(std::move(handler), size, bind).Complete(get_executor(), s.failed);
      return;
    }
    // Bytes already on their way are all it waits for when none are pending.
    (s.pending.empty() ? s.flying : s.waiting)
        .push_back(std::make_unique<Of>(std::move(handler), size, bind));
    if (!s.writing) StartFlight(state_);
  }

  static void StartWriting(State& s);
  static void StartFlight(const std::shared_ptr<State>& state);
  static void Written(const std::shared_ptr<State>& state, ErrorCode ec);

  Socket socket_;
  std::shared_ptr<State> state_;
};

// The library's closing handshake ends with a teardown of the stream: what
// was gathered goes out first.
template <class Handler>
void async_teardown(boost::beast::role_type role, GatheringStream& stream, Handler&& handler) {
  stream.AsyncDrain([role, &stream, h = std::forward<Handler>(handler)](boost::beast::error_code) mutable {
    boost::beast::websocket::async_teardown(role, stream.next_layer(), std::move(h));
  });
}

}  // namespace corvane::server
