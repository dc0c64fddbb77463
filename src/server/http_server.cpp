#include "server/http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <list>

#include "server/status_endpoint.h"

namespace corvane::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

class HttpSession;

using Clock = std::chrono::steady_clock;

// The connections not yet answered or upgraded, oldest first. I/O thread only.
class PendingSessions {
 public:
  using List = std::list<std::weak_ptr<HttpSession>>;
  explicit PendingSessions(const HttpLimits& limits) : limits_(limits) {}
  // Whether another connection may be taken in now. When the last one taken
  // made too many, the oldest that has been silent for evict_after is closed
  // to make room; when none has, the next connection waits in the system's
  // queue of connections not yet accepted, which costs no descriptor of ours.
  bool MakeRoom();
  // When MakeRoom may succeed next, having failed: once the oldest has been
  // waiting for evict_after.
  Clock::time_point NextChance() const;
  List::iterator Add(const std::shared_ptr<HttpSession>& session) {
    return list_.insert(list_.end(), session);
  }
  void Remove(List::iterator at) { list_.erase(at); }

 private:
  const HttpLimits& limits_;
  List list_;
};

// One HTTP connection: answers /status, hands WebSocket handshakes on, and
// refuses everything else at once. Every request must arrive whole within the
// request deadline; until it has, the connection counts as pending.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  // foreign: the peer is not the agent's user's; it is told so on /status and
  // nothing else.
  HttpSession(Socket socket, int port, bool foreign, const UpgradeHandler& on_upgrade,
              const AdmitHandler& admit, const HttpLimits& limits, std::shared_ptr<PendingSessions> pending)
      : stream_(std::move(socket)),
        port_(port),
        foreign_(foreign),
        on_upgrade_(on_upgrade),
        admit_(admit),
        limits_(limits),
        pending_(std::move(pending)) {}

  // Kept apart from the constructor because shared_from_this works only once a shared_ptr owns the
  // session.
  void Run() { Read(); }

  // Ends a connection that has waited longest while a newer one needs room.
  void Evict() { Close(); }

  // Whether the peer has sent nothing for a while: no byte waits to be read
  // and the request being waited for began at least `age` ago.
  Clock::time_point waiting_since() const { return waiting_since_; }

  bool SilentFor(Clock::duration age) {
    beast::error_code ec;
    return Clock::now() - waiting_since_ >= age && stream_.socket().available(ec) == 0 && !ec;
  }

 private:
  void Read() {
    req_ = {};
    waiting_since_ = Clock::now();
    if (!in_pending_) {
      at_ = pending_->Add(shared_from_this());
      in_pending_ = true;
    }
    stream_.expires_after(limits_.request_deadline);
    http::async_read(stream_, buffer_, req_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    LeavePending();
    if (ec) return Close();
    if (foreign_) return IsStatusTarget(req_.target()) ? Reply(Forbidden()) : Close();
    if (IsStatusTarget(req_.target())) return Reply(StatusResponse());
    if (on_upgrade_ && beast::websocket::is_upgrade(req_)) {
      if (admit_ && !admit_(req_)) return Reply(Busy());
      // The handshake's bytes were all read with the request; nothing stays in buffer_.
      stream_.expires_never();
      on_upgrade_(stream_.release_socket(), std::move(req_));
      return;
    }
    Reply(Refusal());
  }

  void LeavePending() {
    if (!in_pending_) return;
    in_pending_ = false;
    pending_->Remove(at_);
  }

  http::response<http::string_body> StatusResponse() const {
    http::response<http::string_body> res{http::status::ok, req_.version()};
    // Lets a web page of any origin read the reply.
    res.set(http::field::access_control_allow_origin, "*");
    res.set(http::field::content_type, "application/json");
    res.body() = StatusBody(port_);
    res.keep_alive(req_.keep_alive());
    // Has to follow the body, whose size it puts in Content-Length.
    res.prepare_payload();
    return res;
  }

  http::response<http::string_body> Refusal() const {
    return PlainText(http::status::bad_request, "Bad Request\nse esperaba una conexión WebSocket\n");
  }

  // Names no user: a client only learns to try the next port, which a page
  // can read, as it reads /status.
  http::response<http::string_body> Forbidden() const {
    http::response<http::string_body> res =
        PlainText(http::status::forbidden, "Forbidden\nel agente de este puerto es de otro usuario\n");
    res.set(http::field::access_control_allow_origin, "*");
    return res;
  }

  http::response<http::string_body> Busy() const {
    return PlainText(http::status::service_unavailable,
                     "Service Unavailable\ndemasiadas conexiones abiertas; inténtelo más tarde\n");
  }

  http::response<http::string_body> PlainText(http::status status, const char* text) const {
    http::response<http::string_body> res{status, req_.version()};
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.body() = text;
    res.keep_alive(false);
    res.prepare_payload();
    return res;
  }

  void Reply(http::response<http::string_body> res) {
    auto sp = std::make_shared<http::response<http::string_body>>(std::move(res));
    // A reader that does not take the answer is dropped like a silent one.
    stream_.expires_after(limits_.request_deadline);
    http::async_write(stream_, *sp, [self = shared_from_this(), sp](beast::error_code ec, std::size_t) {
      if (ec || !sp->keep_alive()) return self->Close();
      self->Read();
    });
  }

  void Close() {
    LeavePending();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  beast::basic_stream<tcp, IoExecutor> stream_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> req_;
  int port_;
  const bool foreign_;
  const UpgradeHandler& on_upgrade_;
  const AdmitHandler& admit_;
  const HttpLimits& limits_;
  std::shared_ptr<PendingSessions> pending_;
  PendingSessions::List::iterator at_;
  bool in_pending_ = false;
  Clock::time_point waiting_since_;
};

bool PendingSessions::MakeRoom() {
  const std::size_t max = std::max<std::size_t>(limits_.max_pending, 1);
  if (list_.size() <= max) return true;
  // A page's handshake arrives within milliseconds of its connection, so a
  // connection silent for evict_after is the one to go, however many new ones
  // a flood brings meanwhile. Evict removes the entry through the session.
  for (auto it = list_.begin(); it != list_.end();) {
    std::shared_ptr<HttpSession> s = it->lock();
    if (!s) {
      it = list_.erase(it);  // already gone
      continue;
    }
    if (s->SilentFor(limits_.evict_after)) {
      s->Evict();
      return true;
    }
    ++it;
  }
  return list_.size() <= max;
}

Clock::time_point PendingSessions::NextChance() const {
  const Clock::time_point now = Clock::now();
  Clock::time_point at = now + limits_.evict_after;
  // The list is in the order the sessions began to wait.
  for (const auto& entry : list_) {
    if (const std::shared_ptr<HttpSession> s = entry.lock()) {
      at = std::min(at, s->waiting_since() + limits_.evict_after);
      break;
    }
  }
  return std::max(at, now + std::chrono::milliseconds(1));
}

}  // namespace

class HttpServer::Impl : public std::enable_shared_from_this<HttpServer::Impl> {
 public:
  Impl(asio::io_context& ioc, platform::Logger& log, const UpgradeHandler& on_upgrade,
       const AdmitHandler& admit, const PeerFilter& peer_filter, const HttpLimits& limits)
      : ioc_(ioc),
        acceptor_(ioc),
        retry_(ioc),
        log_(log),
        on_upgrade_(on_upgrade),
        admit_(admit),
        peer_filter_(peer_filter),
        limits_(limits),
        pending_(std::make_shared<PendingSessions>(limits)) {}

  bool Bind(int port, bool reuse_address) {
    beast::error_code ec;
    tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
    acceptor_.open(ep.protocol(), ec);
    if (ec) return false;
    // Takes effect only if set between open and bind.
    if (reuse_address) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    acceptor_.bind(ep, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      beast::error_code ignored;
      acceptor_.close(ignored);
      return false;
    }
    // Asked for port 0, the system picks one; the real number is known only from the bound socket.
    port_ = acceptor_.local_endpoint().port();
    return true;
  }

  int port() const { return port_; }

  void Accept() {
    if (!pending_->MakeRoom()) {
      // Too many connections still speaking or not yet silent for long:
      // the next waits with the system until the oldest may be let go.
      retry_.expires_at(pending_->NextChance());
      retry_.async_wait([self = shared_from_this()](beast::error_code) { self->Accept(); });
      return;
    }
    acceptor_.async_accept(ioc_.get_executor(),
                           [self = shared_from_this()](beast::error_code ec, Socket socket) {
                             self->OnAccept(ec, std::move(socket));
                           });
  }

 private:
  void OnAccept(beast::error_code ec, Socket socket) {
    if (!ec) {
      // Replies and events are small writes back to back; without this, the
      // second waits for the page's delayed acknowledgement of the first.
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      const bool foreign = peer_filter_ && !peer_filter_(socket);
      std::make_shared<HttpSession>(std::move(socket), port_, foreign, on_upgrade_, admit_, limits_, pending_)
          ->Run();
      return Accept();
    }
    if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
        ec == asio::error::no_memory || ec == asio::error::connection_aborted) {
      // Out of resources for a moment: wait and go on, as a server must.
      retry_.expires_after(std::chrono::milliseconds(50));
      retry_.async_wait([self = shared_from_this()](beast::error_code) { self->Accept(); });
      return;
    }
    log_.Line(ec.message());
  }

  asio::io_context& ioc_;
  tcp::acceptor acceptor_;
  asio::steady_timer retry_;
  platform::Logger& log_;
  const UpgradeHandler& on_upgrade_;
  const AdmitHandler& admit_;
  const PeerFilter& peer_filter_;
  const HttpLimits& limits_;
  std::shared_ptr<PendingSessions> pending_;
  int port_ = 0;
};

HttpServer::HttpServer(platform::Logger& log, UpgradeHandler on_upgrade, AdmitHandler admit,
                       HttpLimits limits)
    : log_(log), on_upgrade_(std::move(on_upgrade)), admit_(std::move(admit)), limits_(limits) {}

HttpServer::~HttpServer() { Stop(); }

// stop makes run return despite the work guard. The joinable test allows a second call, as from
// the destructor, and a server that never served. It must not run on the serving thread, which
// cannot join itself.
void HttpServer::Stop() {
  ioc_.stop();
  if (thread_.joinable()) thread_.join();
}

Result<int> HttpServer::Start(const std::vector<int>& ports) {
  Result<int> port = Bind(ports);
  if (port.ok()) Serve();
  return port;
}

Result<int> HttpServer::Bind(const std::vector<int>& ports) {
  for (int p : ports) {
    auto impl = std::make_shared<Impl>(ioc_, log_, on_upgrade_, admit_, peer_filter_, limits_);
    if (!impl->Bind(p, reuse_address_)) continue;
    impl_ = impl;
    port_ = impl->port();
    return port_;
  }
  std::string list;
  for (int p : ports) list += (list.empty() ? "" : " ") + std::to_string(p);
  return MakeError("no hay puertos libres en [" + list + "]");
}

// Bind already listens, so clients that arrive before this call wait in the system's backlog. The
// guard keeps run going when no operation is pending, so work posted through io() still runs.
void HttpServer::Serve() {
  impl_->Accept();
  thread_ = std::thread([this] {
    auto guard = asio::make_work_guard(ioc_);
    ioc_.run();
  });
}

}  // namespace corvane::server
