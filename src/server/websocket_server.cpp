#include "server/websocket_server.h"

#include <atomic>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "platform/nonce.h"
#include "server/gathering_stream.h"
#include "util/version.h"

namespace corvane::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;

namespace {

// Messages up to this size are decoded on the I/O thread, so that getVersion
// is answered there; larger ones are decoded by the worker that runs them.
constexpr std::size_t kInlineDecode = 4096;

// A request this large leaves enough freed memory to hand back to the system.
constexpr std::size_t kLargeRequest = 1u << 20;

using StringBuffer = asio::dynamic_string_buffer<char, std::char_traits<char>, std::allocator<char>>;

// One WebSocket connection. Reads and writes are asynchronous on the I/O
// thread. Requests are read one at a time: the next message is read only once
// the reply to the last one has been handed to the socket, so a connection
// holds at most one incoming message (max_message) and a reply always goes
// out before whatever the page sent after its request (a message too large,
// a Close frame) ends the connection. A message is read in steps: its first
// free_bytes freely, the rest only as the shared budget grants room, which it
// holds until the reply is written. getVersion runs inline; every other
// request runs on a pool thread. Replies and events leave through one queue
// with one write in flight; beneath the library, the replies to a burst of
// pipelined requests are gathered into one socket write (GatheringStream),
// and the connection flushes them whenever it stops reading for a while.
class WsSession final : public Connection, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(Socket socket, std::string origin, const void* owner, platform::Env& env, Clients& clients,
            Dispatcher& dispatcher, WorkerPool& pool, MessageBudget& budget, ConnectionSeats& seats,
            const WebSocketLimits& limits)
      : Connection(std::move(origin), platform::NewNonce(env)),
        owner_(owner),
        env_(env),
        ws_(std::move(socket)),
        write_timer_(ws_.get_executor()),
        clients_(clients),
        dispatcher_(dispatcher),
        pool_(pool),
        budget_(budget),
        seats_(seats),
        limits_(limits) {}

  ~WsSession() override { GiveSeat(); }

  const void* owner() const { return owner_; }

  // REQUIRES: a seat was taken for this connection's origin; it is given back when the connection ends.
  void Start(HttpRequest request) {
    seated_ = true;
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(limits_.max_message);
    ws_.auto_fragment(false);
    upgrade_ = std::move(request);
    ws_.async_accept(upgrade_, [self = shared_from_this()](beast::error_code ec) { self->OnAccept(ec); });
  }

  bool WriteText(std::shared_ptr<const std::string> text) override {
    return Queue(std::move(text), false, 0);
  }

  // Closes the socket of a server that no longer runs (no handler can run).
  void Abandon() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).close(ignored);
  }

 private:
  // A message waiting to be written; a reply resumes reading once handed
  // over, and gives back its request's share of the budget once written.
  struct Outgoing {
    std::shared_ptr<const std::string> text;
    bool reply = false;
    MessageBudget::Id share = 0;
  };

  void OnAccept(beast::error_code ec) {
    // A failed handshake has had the library's error response; nothing more.
    upgrade_ = {};
    if (ec) return GiveSeat();
    ws_.text(true);
    clients_.Add(shared_from_this());
    Json challenge = Json::object();
    challenge["event"] = "challenge";
    challenge["nonce"] = nonce;
    challenge["version"] = kAppVersion;
    Write(challenge);
    StartMessage();
  }

  void StartMessage() {
    message_ = std::string();
    // The library ends a message larger than max_message; the allowance bounds each read.
    in_.emplace(message_, std::numeric_limits<std::size_t>::max());
    allowance_ = limits_.free_bytes;
    share_ = 0;
    ReadMore();
  }

  void ReadMore() {
    if (ended_) return;
    if (message_.size() >= allowance_ && !Grow()) {
      // Reading waits for room: what was gathered for earlier requests goes out now.
      ws_.next_layer().Flush();
      return;  // OnGranted goes on
    }
    // At the largest message there is nothing left to grant: the library
    // ends a message that goes beyond it.
    const std::size_t room = std::max<std::size_t>(allowance_ - std::min(allowance_, message_.size()), 1);
    ws_.async_read_some(
        *in_, room, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnReadSome(ec); });
  }

  // Doubles what the message may take, with room from the budget. Returns
  // false when the room comes later.
  bool Grow() {
    const std::size_t target = std::min(allowance_ * 2, limits_.max_message);
    if (target <= allowance_) return true;
    if (share_ == 0) share_ = budget_.Open();
    auto self = shared_from_this();
    const bool now = budget_.Grow(share_, target - limits_.free_bytes, [self, target] {
      asio::post(self->ws_.get_executor(), [self, target] { self->OnGranted(target); });
    });
    if (now) Allow(target);
    return now;
  }

  void OnGranted(std::size_t target) {
    if (ended_) return;
    Allow(target);
    ReadMore();
  }

  void Allow(std::size_t target) {
    allowance_ = target;
    // Exactly what was granted, rather than the string's doubling.
    message_.reserve(target);
  }

  void OnReadSome(beast::error_code ec) {
    if (ended_) return;
    if (ec) return Finish();
    if (!ws_.is_message_done()) return ReadMore();
    if (share_ != 0) budget_.Complete(share_);
    const MessageBudget::Id share = std::exchange(share_, 0);
    auto text = std::make_shared<const std::string>(std::move(message_));
    in_.reset();
    if (text->size() > kInlineDecode) return Post(std::move(text), std::nullopt, share);
    Result<Request> decoded = DecodeRequest(std::move(text));
    if (!decoded.ok()) return Drop(share);
    if (Dispatcher::AnswersAtOnce(decoded.value().call)) {
      // Needs no gate and cannot block: answered here.
      return Reply(dispatcher_.Serve(*this, decoded.value()), share);
    }
    Post(nullptr, std::move(decoded).value(), share);
  }

  // Runs the request on a pool thread, decoding text first when given.
  // Reading waits for its reply, so what was gathered for earlier requests
  // goes out now.
  void Post(std::shared_ptr<const std::string> text, std::optional<Request> decoded,
            MessageBudget::Id share) {
    ws_.next_layer().Flush();
    auto task = [self = shared_from_this(), text, decoded, share]() mutable {
      if (self->ended_) return self->budget_.Close(share);
      self->Serve(std::move(text), std::move(decoded), share);
    };
    if (pool_.Post(std::move(task))) return;
    // No thread to run it on: the request fails and the connection goes on.
    if (!decoded) {
      Result<Request> late = DecodeRequest(std::move(text));
      if (!late.ok()) return Drop(share);
      decoded = std::move(late).value();
    }
    Reply(ErrorReply(decoded->id, "el agente no pudo atender la petición ahora; inténtelo de nuevo"), share);
  }

  // On a pool thread.
  void Serve(std::shared_ptr<const std::string> text, std::optional<Request> decoded,
             MessageBudget::Id share) {
    const std::size_t size = text ? text->size() : decoded->message ? decoded->message->size() : 0;
    std::string reply;
    try {
      if (!decoded) {
        Result<Request> late = DecodeRequest(std::move(text));
        if (!late.ok()) return Drop(share);
        decoded = std::move(late).value();
      }
      reply = dispatcher_.Serve(*this, *decoded);
    } catch (const std::bad_alloc&) {
      reply = ErrorReply(decoded ? decoded->id : "null", kOutOfMemory);
    }
    decoded.reset();  // the message, which may be large, goes before the reply waits to be written
    // What a large request built (its parameters, pictures, the job) is
    // freed by now; the allocator would keep much of it.
    if (size > kLargeRequest) env_.ReturnFreeMemory();
    Reply(std::move(reply), share);
  }

  // A message that is no request ends the connection, without a reply.
  void Drop(MessageBudget::Id share) {
    budget_.Close(share);
    Finish();
  }

  void Reply(std::string text, MessageBudget::Id share) {
    if (!Queue(std::make_shared<const std::string>(std::move(text)), true, share)) budget_.Close(share);
  }

  bool Queue(std::shared_ptr<const std::string> text, bool reply, MessageBudget::Id share) {
    std::lock_guard<std::mutex> lock(wmu_);
    if (closed_ || finishing_) return false;
    if (out_bytes_ > 0 && out_bytes_ + text->size() > limits_.max_backlog) {
      // It does not read what it is sent: drop it rather than hold its backlog.
      closed_ = true;
      PostTerminate();
      return false;
    }
    out_bytes_ += text->size();
    out_.push_back({std::move(text), reply, share});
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
    PostEnd();
  }

  void StartWrite() {
    bool reply = false;
    {
      std::lock_guard<std::mutex> lock(wmu_);
      if (closed_ || out_.empty()) {
        write_scheduled_ = false;
        if (finishing_ && !closed_) PostEnd();
        return;
      }
      inflight_ = std::move(out_.front().text);
      inflight_share_ = out_.front().share;
      reply = out_.front().reply;
      out_.pop_front();
    }
    write_started_ = std::chrono::steady_clock::now();
    ArmWatchdog(write_started_);
    ws_.async_write(asio::buffer(*inflight_),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnWrite(ec); });
    // The library finishes this write before it answers a Close frame or a
    // message too large with its own closing frame.
    if (reply) StartMessage();
  }

  // The write deadline: one timer per connection rather than one per write,
  // so a burst of writes costs a clock reading each. It watches the write in
  // flight when it fires, ours or the socket's beneath the library, and rests
  // while nothing is being written.
  void ArmWatchdog(std::chrono::steady_clock::time_point since) {
    if (watchdog_armed_) return;
    watchdog_armed_ = true;
    write_timer_.expires_at(since + limits_.write_deadline);
    write_timer_.async_wait([self = shared_from_this()](beast::error_code ec) { self->OnWatchdog(ec); });
  }

  void OnWatchdog(beast::error_code ec) {
    watchdog_armed_ = false;
    if (ec || terminated_) return;
    std::optional<std::chrono::steady_clock::time_point> since = ws_.next_layer().WritingSince();
    if (inflight_ && (!since || write_started_ < *since)) since = write_started_;
    if (!since) return;
    if (std::chrono::steady_clock::now() - *since >= limits_.write_deadline) return Terminate();
    ArmWatchdog(*since);
  }

  void OnWrite(beast::error_code ec) {
    const std::size_t size = inflight_ ? inflight_->size() : 0;
    inflight_.reset();
    budget_.Close(std::exchange(inflight_share_, 0));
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
    if (finish) PostEnd();
  }

  // Posted, never run inline: callers may hold wmu_.
  void PostTerminate() {
    asio::post(ws_.get_executor(), [self = shared_from_this()] { self->Terminate(); });
  }

  // Ends the connection once what was written has reached the socket. Posted
  // like PostTerminate, and the stream beneath is the I/O thread's.
  void PostEnd() {
    asio::post(ws_.get_executor(), [self = shared_from_this()] {
      self->ws_.next_layer().AsyncDrain([self](beast::error_code) { self->Terminate(); });
    });
  }

  // The clean-up, once: leave clients, then close the socket without a
  // closing handshake. A request being run completes and its reply goes nowhere.
  void Terminate() {
    if (terminated_) return;
    terminated_ = true;
    ended_ = true;
    std::deque<Outgoing> dropped;
    {
      std::lock_guard<std::mutex> lock(wmu_);
      closed_ = true;
      dropped.swap(out_);
    }
    for (const Outgoing& o : dropped) budget_.Close(o.share);
    budget_.Close(std::exchange(share_, 0));
    clients_.Remove(this);
    GiveSeat();
    write_timer_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close(ignored);
  }

  void GiveSeat() {
    if (seated_.exchange(false)) seats_.Give(origin);
  }

  const void* const owner_;
  platform::Env& env_;
  websocket::stream<GatheringStream> ws_;
  HttpRequest upgrade_;
  asio::steady_timer write_timer_;
  Clients& clients_;
  Dispatcher& dispatcher_;
  WorkerPool& pool_;
  MessageBudget& budget_;
  ConnectionSeats& seats_;
  const WebSocketLimits& limits_;

  std::atomic<bool> ended_{false};
  std::atomic<bool> seated_{false};

  // wmu: messages waiting to be written.
  std::mutex wmu_;
  std::deque<Outgoing> out_;
  std::size_t out_bytes_ = 0;     // queued and in flight
  bool write_scheduled_ = false;  // a write is in flight or posted
  bool finishing_ = false;        // reading ended; end once the queue is written
  bool closed_ = false;           // nothing more is accepted

  // I/O thread only.
  std::string message_;             // the message being read
  std::optional<StringBuffer> in_;  // message_ as the library's buffer
  std::size_t allowance_ = 0;       // what message_ may take before it needs more room
  MessageBudget::Id share_ = 0;     // message_'s share of the budget, once it has one
  std::shared_ptr<const std::string> inflight_;
  MessageBudget::Id inflight_share_ = 0;
  std::chrono::steady_clock::time_point write_started_;
  bool watchdog_armed_ = false;
  bool terminated_ = false;
};

}  // namespace

WebSocketServer::WebSocketServer(platform::Env& env, platform::Logger& log, Clients& clients,
                                 Dispatcher& dispatcher, WebSocketLimits limits)
    : env_(env),
      clients_(clients),
      dispatcher_(dispatcher),
      limits_(limits),
      budget_(std::max(limits.message_budget, limits.max_message),
              limits.max_message - std::min(limits.free_bytes, limits.max_message)),
      seats_(limits.max_connections, limits.max_per_origin),
      http_(
          log, [this](Socket socket, HttpRequest request) { Upgrade(std::move(socket), std::move(request)); },
          [this](const HttpRequest& request) { return Admit(request); }, limits.http) {}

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

bool WebSocketServer::Admit(const HttpRequest& request) const {
  return seats_.HasRoom(std::string(request[http::field::origin]));
}

void WebSocketServer::Upgrade(Socket socket, HttpRequest request) {
  std::string origin(request[http::field::origin]);
  // Admitted in this same turn of the I/O thread; seats are only given back meanwhile.
  if (!seats_.Take(origin)) return;
  auto session = std::make_shared<WsSession>(std::move(socket), std::move(origin), this, env_, clients_,
                                             dispatcher_, pool_, budget_, seats_, limits_);
  session->Start(std::move(request));
}

}  // namespace corvane::server
