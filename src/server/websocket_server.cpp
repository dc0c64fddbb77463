#include "server/websocket_server.h"

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/nonce.h"
#include "util/version.h"

namespace corvane::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;

namespace {

// A read buffer grown by a large message is given back once it is done with.
constexpr std::size_t kKeptBufferBytes = 1u << 20;

// One WebSocket connection. Reads and writes are asynchronous on the I/O
// thread. Requests are read one at a time: the next message is read only once
// the reply to the last one has been handed to the socket, so a connection
// holds at most one incoming message (max_message) and a reply always goes
// out before whatever the page sent after its request (a message too large,
// a Close frame) ends the connection. getVersion runs inline; every other
// request runs on a pool thread. Replies and events leave through one queue
// with one write in flight.
class WsSession final : public Connection, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(Socket socket, std::string origin, const void* owner, Clients& clients, Dispatcher& dispatcher,
            WorkerPool& pool, const WebSocketLimits& limits)
      : Connection(std::move(origin), platform::NewNonce()),
        owner_(owner),
        ws_(std::move(socket)),
        write_timer_(ws_.get_executor()),
        clients_(clients),
        dispatcher_(dispatcher),
        pool_(pool),
        limits_(limits) {}

  const void* owner() const { return owner_; }

  void Start(HttpRequest request) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(limits_.max_message);
    ws_.auto_fragment(false);
    upgrade_ = std::move(request);
    ws_.async_accept(upgrade_, [self = shared_from_this()](beast::error_code ec) { self->OnAccept(ec); });
  }

  bool WriteText(std::shared_ptr<const std::string> text) override { return Queue(std::move(text), false); }

  // Closes the socket of a server that no longer runs (no handler can run).
  void Abandon() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).close(ignored);
  }

 private:
  // A message waiting to be written; a reply resumes reading once handed over.
  struct Outgoing {
    std::shared_ptr<const std::string> text;
    bool reply = false;
  };

  void OnAccept(beast::error_code ec) {
    // A failed handshake has had the library's error response; nothing more.
    upgrade_ = {};
    if (ec) return;
    ws_.text(true);
    clients_.Add(shared_from_this());
    Json challenge = Json::object();
    challenge["event"] = "challenge";
    challenge["nonce"] = nonce;
    challenge["version"] = kAppVersion;
    Write(challenge);
    Read();
  }

  void Read() {
    ws_.async_read(buffer_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ended_) return;
    if (ec) return Finish();
    const auto data = buffer_.data();
    Result<Request> decoded =
        DecodeRequest(std::string_view(static_cast<const char*>(data.data()), data.size()));
    buffer_.consume(buffer_.size());
    if (buffer_.capacity() > kKeptBufferBytes) buffer_.shrink_to_fit();
    if (!decoded.ok()) return Finish();
    if (decoded.value().call == "getVersion") {
      // Needs no gate and cannot block: answered here.
      return Reply(dispatcher_.Serve(*this, decoded.value()));
    }
    const std::string id = decoded.value().id;
    const bool posted = pool_.Post([self = shared_from_this(), req = std::move(decoded.value())] {
      if (self->ended_) return;
      self->Reply(self->dispatcher_.Serve(*self, req));
    });
    // No thread to run it on: the request fails and the connection goes on.
    if (!posted) Reply(ErrorReply(id, "el agente no pudo atender la petición ahora; inténtelo de nuevo"));
  }

  void Reply(std::string text) { Queue(std::make_shared<const std::string>(std::move(text)), true); }

  bool Queue(std::shared_ptr<const std::string> text, bool reply) {
    std::lock_guard<std::mutex> lock(wmu_);
    if (closed_ || finishing_) return false;
    if (out_bytes_ > 0 && out_bytes_ + text->size() > limits_.max_backlog) {
      // It does not read what it is sent: drop it rather than hold its backlog.
      closed_ = true;
      PostTerminate();
      return false;
    }
    out_bytes_ += text->size();
    out_.push_back({std::move(text), reply});
    if (!write_scheduled_) {
      write_scheduled_ = true;
      asio::post(ws_.get_executor(), [self = shared_from_this()] { self->StartWrite(); });
    }
    return true;
  }

  // Reading has ended: once what is queued has been written, the connection ends.
  void Finish() {
    {
      std::lock_guard<std::mutex> lock(wmu_);
      finishing_ = true;
      if (write_scheduled_) return;  // OnWrite ends it when the queue runs dry
    }
    PostTerminate();
  }

  void StartWrite() {
    bool reply = false;
    {
      std::lock_guard<std::mutex> lock(wmu_);
      if (closed_ || out_.empty()) {
        write_scheduled_ = false;
        if (finishing_ && !closed_) PostTerminate();
        return;
      }
      inflight_ = std::move(out_.front().text);
      reply = out_.front().reply;
      out_.pop_front();
    }
    write_started_ = std::chrono::steady_clock::now();
    ArmWatchdog();
    ws_.async_write(asio::buffer(*inflight_),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnWrite(ec); });
    // The library finishes this write before it answers a Close frame or a
    // message too large with its own closing frame.
    if (reply) Read();
  }

  // The write deadline: one timer per connection rather than one per write,
  // so a burst of writes costs a clock reading each. It watches the write in
  // flight when it fires and rests while nothing is being written.
  void ArmWatchdog() {
    if (watchdog_armed_) return;
    watchdog_armed_ = true;
    write_timer_.expires_at(write_started_ + limits_.write_deadline);
    write_timer_.async_wait([self = shared_from_this()](beast::error_code ec) { self->OnWatchdog(ec); });
  }

  void OnWatchdog(beast::error_code ec) {
    watchdog_armed_ = false;
    if (ec || terminated_ || !inflight_) return;
    if (std::chrono::steady_clock::now() - write_started_ >= limits_.write_deadline) return Terminate();
    ArmWatchdog();
  }

  void OnWrite(beast::error_code ec) {
    const std::size_t size = inflight_ ? inflight_->size() : 0;
    inflight_.reset();
    if (ec) return Terminate();
    bool more = false, finish = false;
    {
      std::lock_guard<std::mutex> lock(wmu_);
      out_bytes_ -= size;
      more = !out_.empty() && !closed_;
      if (!more) {
        write_scheduled_ = false;
        finish = finishing_;
      }
    }
    if (more) return StartWrite();
    if (finish) Terminate();
  }

  // Posted, never run inline: callers may hold wmu_.
  void PostTerminate() {
    asio::post(ws_.get_executor(), [self = shared_from_this()] { self->Terminate(); });
  }

  // The clean-up, once: leave clients, then close the socket without a
  // closing handshake. A request being run completes and its reply goes nowhere.
  void Terminate() {
    if (terminated_) return;
    terminated_ = true;
    ended_ = true;
    {
      std::lock_guard<std::mutex> lock(wmu_);
      closed_ = true;
      out_.clear();
    }
    clients_.Remove(this);
    write_timer_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close(ignored);
  }

  const void* const owner_;
  websocket::stream<Socket> ws_;
  HttpRequest upgrade_;
  beast::flat_buffer buffer_;
  asio::steady_timer write_timer_;
  Clients& clients_;
  Dispatcher& dispatcher_;
  WorkerPool& pool_;
  const WebSocketLimits& limits_;

  std::atomic<bool> ended_{false};

  // wmu: messages waiting to be written.
  std::mutex wmu_;
  std::deque<Outgoing> out_;
  std::size_t out_bytes_ = 0;     // queued and in flight
  bool write_scheduled_ = false;  // a write is in flight or posted
  bool finishing_ = false;        // reading ended; end once the queue is written
  bool closed_ = false;           // nothing more is accepted

  // I/O thread only.
  std::shared_ptr<const std::string> inflight_;
  std::chrono::steady_clock::time_point write_started_;
  bool watchdog_armed_ = false;
  bool terminated_ = false;
};

}  // namespace

WebSocketServer::WebSocketServer(platform::Logger& log, Clients& clients, Dispatcher& dispatcher,
                                 WebSocketLimits limits)
    : clients_(clients),
      dispatcher_(dispatcher),
      limits_(limits),
      http_(log,
            [this](Socket socket, HttpRequest request) { Upgrade(std::move(socket), std::move(request)); }) {}

WebSocketServer::~WebSocketServer() {
  http_.Stop();
  pool_.Shutdown();
  // Sessions must go before the I/O context they live on.
  for (const auto& conn : clients_.Snapshot()) {
    auto* session = dynamic_cast<WsSession*>(conn.get());
    if (session == nullptr || session->owner() != this) continue;
    session->Abandon();
    clients_.Remove(session);
  }
}

Result<int> WebSocketServer::Start(const std::vector<int>& ports) {
  Result<int> port = http_.Bind(ports);
  if (!port.ok()) return port;
  dispatcher_.SetPort(port.value());
  http_.Serve();
  return port;
}

void WebSocketServer::Upgrade(Socket socket, HttpRequest request) {
  std::string origin(request[http::field::origin]);
  auto session = std::make_shared<WsSession>(std::move(socket), std::move(origin), this, clients_,
                                             dispatcher_, pool_, limits_);
  session->Start(std::move(request));
}

}  // namespace corvane::server
