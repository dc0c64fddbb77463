#include "server/websocket_server.h"

#include <gtest/gtest.h>
#if defined(__linux__)
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include "testing/system_env.h"
#include "testing/wait_until.h"

namespace corvane::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A plain Beast client; reads give up after a deadline instead of hanging.
class Client {
 public:
  explicit Client(int port, const std::string& origin = "") {
    // Must be set before the handshake, because the decorator edits the upgrade request that the
    // handshake sends.
    ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
      if (!origin.empty()) req.set(beast::http::field::origin, origin);
    }));
    ws_.next_layer().connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
    ws_.handshake("127.0.0.1", "/");
    // Zero turns off the library's limit on incoming messages, so a large event cannot fail on the
    // client's side.
    ws_.read_message_max(0);
  }

  void Send(const std::string& text, bool binary = false) {
    ws_.binary(binary);
    ws_.write(asio::buffer(text));
  }

  // The next message, or nothing when the connection ended (error() says how)
  // or nothing came within the deadline.
  std::optional<std::string> Read(std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    // The read is asynchronous only so that run_for can bound it; the handler runs on this thread,
    // inside run_for or run, and writes to these locals.
    std::optional<std::string> out;
    bool done = false;
    ws_.async_read(buffer_, [&](beast::error_code ec, std::size_t) {
      done = true;
      error_ = ec;
      if (!ec) out = beast::buffers_to_string(buffer_.data());
      // Without this the next message would be appended to this one and both returned together.
      buffer_.consume(buffer_.size());
    });
    // A context that ran out of work stays stopped, and the next run would return at once without
    // reading.
    ioc_.restart();
    ioc_.run_for(deadline);
    if (!done) {
      timed_out_ = true;
      beast::error_code ignored;
      // Closing the socket cancels the pending read. The second run then lets its handler finish
      // while the locals it refers to still exist. After a timeout the client can therefore not be
      // used again.
      ws_.next_layer().close(ignored);
      ioc_.restart();
      ioc_.run();
    }
    return out;
  }

  // Each server message must end in a newline. When nothing comes, the test is marked failed and a
  // null value is returned instead of stopping here.
  Json ReadJson() {
    std::optional<std::string> m = Read();
    EXPECT_TRUE(m.has_value()) << error_.message();
    if (!m) return Json();
    EXPECT_EQ(m->back(), '\n');
    return ParseJson(*m).value();
  }

  // Skips events until the reply to a request comes.
  Json ReadReply() {
    while (true) {
      Json m = ReadJson();
      // The null test comes first: ReadJson returns null once the connection has ended, and
      // without it the loop would go on for ever.
      if (m.is_null() || !m.contains("event")) return m;
    }
  }

  // Sends a Close frame (status 1000) straight on the socket: the library's
  // own close would discard the messages that come before the server's.
  void SendCloseFrame() {
    // 0x88 is a final frame with opcode 8 (Close), 0x82 is the mask bit plus a length of 2, then
    // come four mask bytes and 0x03E8, which is 1000.
    const unsigned char frame[] = {0x88, 0x82, 0, 0, 0, 0, 0x03, 0xE8};  // zero mask
    asio::write(ws_.next_layer(), asio::buffer(frame));
  }

  // Every frame the server sends until it ends the connection, as
  // (opcode, payload); frames are small and unfragmented here.
  std::vector<std::pair<int, std::string>> RawFramesUntilEnd() {
    // Reads below ws_, so a Close frame arrives as plain bytes instead of being handled by the
    // library. There is no deadline: the loop ends when the server closes the socket.
    std::vector<std::pair<int, std::string>> frames;
    std::string bytes;
    beast::error_code ec;
    char chunk[4096];
    while (!ec) {
      const std::size_t n = ws_.next_layer().read_some(asio::buffer(chunk), ec);
      bytes.append(chunk, n);
    }
    std::size_t i = 0;
    while (i + 2 <= bytes.size()) {
      const int opcode = static_cast<unsigned char>(bytes[i]) & 0x0F;
      std::size_t len = static_cast<unsigned char>(bytes[i + 1]) & 0x7F, at = i + 2;
      // A length field of 126 means the real length is in the next two bytes, high byte first:
      // 0x01 0x2C gives 300. Server frames carry no mask, so the payload follows directly.
      if (len == 126) {
        len = (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
        at += 2;
      }
      // A frame cut short by the end of the connection is left out.
      if (at + len > bytes.size()) break;
      frames.emplace_back(opcode, bytes.substr(at, len));
      i = at + len;
    }
    return frames;
  }

  tcp::socket& socket() { return ws_.next_layer(); }

  // The outcome of the latest Read; after a timeout it is the error of the cancelled read.
  beast::error_code error() const { return error_; }
  bool timed_out() const { return timed_out_; }
  websocket::close_reason close_reason() const { return ws_.reason(); }
  // Ends the TCP connection without a WebSocket Close frame, as a crashed peer would.
  void Drop() {
    beast::error_code ignored;
    ws_.next_layer().close(ignored);
  }

 private:
  // Declared before ws_, which is built on it and must be destroyed first.
  asio::io_context ioc_;
  websocket::stream<tcp::socket> ws_{ioc_};
  beast::flat_buffer buffer_;
  beast::error_code error_;
  bool timed_out_ = false;
};

class WebSocketServerTest : public ::testing::Test {
 protected:
  void StartServer(WebSocketLimits limits = {}) {
    methods_.Add("fast", [](Connection&, std::string_view) -> Result<Json> { return Json("fast"); });
    methods_.Add("slow", [](Connection&, std::string_view) -> Result<Json> {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return Json("slow");
    });
    methods_.Add("block", [this](Connection&, std::string_view) -> Result<Json> {
      released_.wait();
      ++blocked_done_;
      return Json("released");
    });
    ungated_.Add("auth",
                 [](Connection&, std::string_view) -> Result<Json> { return MakeError("firma no válida"); });
    dispatcher_ = std::make_unique<Dispatcher>(
        methods_,
        [](Connection& c) -> Status {
          if (c.origin == "https://refused.example") return MakeError("sitio no autorizado: " + c.origin);
          return Status::Ok();
        },
        ungated_, log_);
    server_ = std::make_unique<WebSocketServer>(testing::SystemEnv(), log_, clients_, *dispatcher_, limits);
    Result<int> port = server_->Start({0});
    ASSERT_TRUE(port.ok());
    port_ = port.value();
  }

  // Blocked handlers are released before the server is destroyed, since its destructor waits for
  // running requests and would otherwise hang.
  void TearDown() override {
    if (!released_ready_) release_.set_value();
    server_.reset();
  }

  // Call at most once per test: a second set_value on the promise throws. The flag tells TearDown
  // that it has been done.
  void Release() {
    released_ready_ = true;
    release_.set_value();
  }

  // Waits until the set of live connections has n members.
  bool WaitForClients(std::size_t n, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    // Polls every 10 ms for exactly n; a count that only passes through n between two polls can be
    // missed.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
      if (clients_.Snapshot().size() == n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  platform::Logger log_;
  Clients clients_;
  MethodTable methods_;
  MethodTable ungated_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::promise<void> release_;
  // Built from release_, so it must be declared after it.
  std::shared_future<void> released_ = release_.get_future().share();
  bool released_ready_ = false;
  std::atomic<int> blocked_done_{0};
  // Declared after the logger, the clients and the dispatcher, so it is destroyed before them even
  // if TearDown does not reset it.
  std::unique_ptr<WebSocketServer> server_;
  int port_ = 0;
};

TEST_F(WebSocketServerTest, ChallengeThenReplies) {
  StartServer();
  Client c(port_, "https://pos.example");
  Json challenge = c.ReadJson();
  EXPECT_EQ(challenge["event"], "challenge");
  EXPECT_EQ(challenge["version"], "2.0.0");
  const std::string nonce = challenge["nonce"];
  EXPECT_EQ(nonce.size(), 32u);
  EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Checked without polling: a connection must already be in the set when its challenge reaches
  // the client.
  ASSERT_EQ(clients_.Snapshot().size(), 1u);
  EXPECT_EQ(clients_.Snapshot()[0]->origin, "https://pos.example");
  EXPECT_EQ(clients_.Snapshot()[0]->nonce, nonce);

  c.Send(R"({"id":1.50,"call":"getVersion"})");
  Json v = c.ReadJson();
  EXPECT_EQ(v["result"]["port"], port_);
  // A binary message is served like a text one, and the id, here an object, comes back as the same
  // JSON without its spaces.
  c.Send(R"({"id":{"a": [1, 2]},"call":"fast"})", /*binary=*/true);
  EXPECT_EQ(c.Read().value(), "{\"id\":{\"a\":[1,2]},\"result\":\"fast\"}\n");
  // A request without an id is answered with a null id.
  c.Send(R"({"call":"nope"})");
  EXPECT_EQ(c.Read().value(), "{\"id\":null,\"error\":\"método desconocido: nope\"}\n");
  // A second connection gets a challenge of its own.
  Client d(port_);
  EXPECT_NE(d.ReadJson()["nonce"], nonce);
}

TEST_F(WebSocketServerTest, RepliesKeepTheOrderOfRequests) {
  StartServer();
  Client c(port_);
  c.ReadJson();
  std::string batch;
  for (int i = 0; i < 30; ++i) {
    // Requests 0, 10 and 20 take 300 ms each and the others answer at once, so replies sent as
    // soon as they were ready would arrive out of order.
    const char* call = i % 10 == 0 ? "slow" : (i % 2 ? "getVersion" : "fast");
    c.Send(R"({"id":)" + std::to_string(i) + R"(,"call":")" + call + R"("})");
  }
  for (int i = 0; i < 30; ++i) EXPECT_EQ(c.ReadJson()["id"], i);
}

// Each connection runs its requests one after another, but a blocked one must not delay a
// different connection.
TEST_F(WebSocketServerTest, BlockedRequestHoldsUpOnlyItsConnection) {
  StartServer();
  Client a(port_), b(port_);
  a.ReadJson();
  b.ReadJson();
  a.Send(R"({"id":1,"call":"block"})");
  a.Send(R"({"id":2,"call":"getVersion"})");
  b.Send(R"({"id":3,"call":"fast"})");
  EXPECT_EQ(b.ReadJson()["id"], 3);
  b.Send(R"({"id":4,"call":"getVersion"})");
  EXPECT_EQ(b.ReadJson()["id"], 4);
  // a's getVersion waits behind its blocked request.
  EXPECT_FALSE(a.Read(std::chrono::milliseconds(200)).has_value());
  EXPECT_TRUE(a.timed_out());
  Release();
}

// Separate from the test above because a timed-out Read closes its client, which could then not
// receive the late replies.
TEST_F(WebSocketServerTest, BlockedThenAnswered) {
  StartServer();
  Client a(port_);
  a.ReadJson();
  a.Send(R"({"id":1,"call":"block"})");
  a.Send(R"({"id":2,"call":"getVersion"})");
  // Gives both requests time to reach the server while the first is still blocked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Release();
  EXPECT_EQ(a.ReadJson(), Json::parse(R"({"id":1,"result":"released"})"));
  EXPECT_EQ(a.ReadJson()["id"], 2);
}

TEST_F(WebSocketServerTest, GateRefusalKeepsTheConnection) {
  StartServer();
  Client c(port_, "https://refused.example");
  c.ReadJson();
  // The method does not exist, yet the error is the refusal: the origin is checked before the
  // method is looked up.
  c.Send(R"({"id":1,"call":"nope"})");
  EXPECT_EQ(c.ReadJson()["error"], "sitio no autorizado: https://refused.example");
  c.Send(R"({"id":2,"call":"getVersion"})");
  EXPECT_EQ(c.ReadJson()["id"], 2);
}

TEST_F(WebSocketServerTest, OversizedMessageIsClosedWith1009) {
  WebSocketLimits limits;
  limits.max_message = 4096;
  StartServer(limits);
  Client c(port_);
  c.ReadJson();
  // The padding alone is 5000 bytes, past the limit of 4096.
  c.Send(R"({"id":1,"call":"fast","params":")" + std::string(5000, 'x') + "\"}");
  EXPECT_FALSE(c.Read().has_value());
  // Tells a connection that the server closed from one that merely went silent; both make Read
  // return nothing.
  EXPECT_FALSE(c.timed_out());
  EXPECT_EQ(c.error(), websocket::error::closed);
  EXPECT_EQ(c.close_reason().code, websocket::close_code::too_big);
  EXPECT_TRUE(WaitForClients(0));
  // A message at the limit is fine.
  Client d(port_);
  d.ReadJson();
  d.Send(R"({"id":2,"call":"fast","x":")" + std::string(4096 - 33, 'x') + "\"}");
  EXPECT_EQ(d.ReadJson()["id"], 2);
}

// Each bad message is sent while a slow request is still running, so the earlier reply must be
// written before the connection ends.
TEST_F(WebSocketServerTest, UndecodableMessageEndsTheConnectionAfterEarlierReplies) {
  const char* bad[] = {"hello", "", "[1]", R"({"call":5})", "42"};
  StartServer();
  for (const char* message : bad) {
    Client c(port_);
    c.ReadJson();
    c.Send(R"({"id":1,"call":"slow"})");
    c.Send(message);
    EXPECT_EQ(c.ReadJson()["id"], 1) << message;
    EXPECT_FALSE(c.Read().has_value()) << message;
    EXPECT_FALSE(c.timed_out()) << message;
    EXPECT_TRUE(WaitForClients(0)) << message;
  }
  Client ok(port_);
  ok.ReadJson();
  // A JSON null is decoded as a request without a method name, so it gets an ordinary error reply
  // and the connection lives on.
  ok.Send("null");
  EXPECT_EQ(ok.ReadJson()["error"], "método desconocido: ");
}

TEST_F(WebSocketServerTest, BroadcastReachesEveryConnection) {
  StartServer();
  Client a(port_), b(port_);
  a.ReadJson();
  b.ReadJson();
  // Both clients must be in the set before the broadcast, or one could miss the event.
  ASSERT_TRUE(WaitForClients(2));
  clients_.Broadcast(Json{{"event", "job"}, {"n", 1}});
  EXPECT_EQ(a.Read().value(), "{\"event\":\"job\",\"n\":1}\n");
  EXPECT_EQ(b.Read().value(), "{\"event\":\"job\",\"n\":1}\n");
}

TEST_F(WebSocketServerTest, ClientThatStopsReadingIsDroppedAndHoldsUpNoOne) {
  WebSocketLimits limits;
  // 400 events of 64 KiB make about 25 MiB against a backlog of 1 MiB, so the unread client must
  // go over the limit.
  limits.max_backlog = 1u << 20;
  StartServer(limits);
  Client stalled(port_), active(port_);
  stalled.ReadJson();
  active.ReadJson();
  ASSERT_TRUE(WaitForClients(2));
  const Json event = {{"event", "job"}, {"pad", std::string(64 * 1024, 'p')}};
  // Far more than the stalled client's socket buffers and backlog hold. The
  // active client keeps pace; Broadcast never waits for the stalled one.
  for (int i = 0; i < 400; ++i) {
    clients_.Broadcast(event);
    // Reading each event before the next is sent keeps the active client's own backlog small.
    ASSERT_TRUE(active.Read().has_value()) << i;
  }
  active.Send(R"({"id":7,"call":"fast"})");
  EXPECT_EQ(active.ReadReply()["id"], 7);
  EXPECT_TRUE(WaitForClients(1));
  EXPECT_EQ(clients_.Snapshot()[0]->nonce.size(), 32u);
}

TEST_F(WebSocketServerTest, WriteStalledPastTheDeadlineEndsTheConnection) {
  WebSocketLimits limits;
  limits.write_deadline = std::chrono::milliseconds(300);
  // Larger than the 64 MiB sent below, so the backlog limit cannot be what drops the client; only
  // the 300 ms write deadline is left.
  limits.max_backlog = 256u << 20;
  StartServer(limits);
  Client stalled(port_);
  stalled.ReadJson();
  ASSERT_TRUE(WaitForClients(1));
  const Json event = {{"event", "job"}, {"pad", std::string(1024 * 1024, 'p')}};
  for (int i = 0; i < 64; ++i) clients_.Broadcast(event);
  EXPECT_TRUE(WaitForClients(0));
}

TEST_F(WebSocketServerTest, PeerGoneMidRequest) {
  StartServer();
  {
    Client c(port_);
    c.ReadJson();
    c.Send(R"({"id":1,"call":"block"})");
    ASSERT_TRUE(WaitForClients(1));
    // Lets the request reach its handler before the socket goes away.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    c.Drop();
  }
  // The connection stays until its reply cannot be written.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Release();
  EXPECT_TRUE(WaitForClients(0));
  // The handler runs to its end even though nobody is left to receive its reply.
  EXPECT_EQ(blocked_done_.load(), 1);
}

// The client's destructor closes the socket without a Close frame, and the server must still
// remove the connection.
TEST_F(WebSocketServerTest, ClosedConnectionLeavesClients) {
  StartServer();
  {
    Client c(port_);
    c.ReadJson();
    ASSERT_TRUE(WaitForClients(1));
  }
  EXPECT_TRUE(WaitForClients(0));
}

TEST_F(WebSocketServerTest, ReplyComesBeforeThe1009CloseOfALaterMessage) {
  WebSocketLimits limits;
  limits.max_message = 4096;
  StartServer(limits);
  Client c(port_);
  c.ReadJson();
  // Still running when the oversized message arrives, so the close has to wait for this reply.
  c.Send(R"({"id":1,"call":"slow"})");
  c.Send(R"({"id":2,"call":"fast","params":")" + std::string(5000, 'x') + "\"}");
  EXPECT_EQ(c.ReadJson()["id"], 1);
  EXPECT_FALSE(c.Read().has_value());
  EXPECT_EQ(c.close_reason().code, websocket::close_code::too_big);
}

TEST_F(WebSocketServerTest, ReplyComesBeforeTheAnswerToAClose) {
  StartServer();
  Client c(port_);
  c.ReadJson();
  c.Send(R"({"id":1,"call":"slow"})");
  c.SendCloseFrame();
  const auto frames = c.RawFramesUntilEnd();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], std::make_pair(1, std::string("{\"id\":1,\"result\":\"slow\"}\n")));
  EXPECT_EQ(frames[1].first, 8);  // the server's Close frame
}

// The shared budget: large messages wait for room, small ones never do.
WebSocketLimits SmallBudget() {
  WebSocketLimits limits;
  limits.max_message = 1u << 20;
  limits.message_budget = 1u << 20;  // one large message at a time
  limits.free_bytes = 4096;
  return limits;
}

std::string LargeRequest(int id, const char* call) {
  return R"({"id":)" + std::to_string(id) + R"(,"call":")" + call + R"(","params":")" +
         std::string(900 * 1024, 'p') + "\"}";
}

TEST_F(WebSocketServerTest, ALargeMessageWaitsForRoomWhileSmallOnesPass) {
  StartServer(SmallBudget());
  Client a(port_), b(port_), c(port_);
  a.ReadJson();
  b.ReadJson();
  c.ReadJson();
  a.Send(LargeRequest(1, "block"));  // holds the budget while it runs
  EXPECT_TRUE(testing::WaitUntil([&] { return server_->budget_held() > 900u * 1024; }));
  const std::string large = LargeRequest(2, "fast");
  std::thread sender([&] { b.Send(large); });  // may wait for the server to read it
  c.Send(R"({"id":3,"call":"fast","params":{"small":true}})");
  EXPECT_EQ(c.ReadJson()["id"], 3);
  c.Send(R"({"id":4,"call":"getVersion"})");
  EXPECT_EQ(c.ReadJson()["id"], 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(b.socket().available(), 0u);  // no reply for b yet
  Release();
  sender.join();
  EXPECT_EQ(a.ReadJson()["id"], 1);
  EXPECT_EQ(b.ReadJson()["id"], 2);
  // Everything comes back once the replies are written.
  EXPECT_TRUE(testing::WaitUntil([&] { return server_->budget_held() == 0; }));
}

// A connection whose message waits for room still gets its events at once,
// the last input it read notwithstanding.
TEST_F(WebSocketServerTest, EventsReachAConnectionWhoseMessageWaitsForRoom) {
  StartServer(SmallBudget());
  Client a(port_), b(port_);
  a.ReadJson();
  b.ReadJson();
  a.Send(LargeRequest(1, "block"));
  ASSERT_TRUE(testing::WaitUntil([&] { return server_->budget_held() > 900u * 1024; }));
  // Past the free part, more than the room left: it waits for a's request.
  // The socket buffers hold what the server does not read yet.
  b.Send(R"({"id":2,"call":"fast","params":")" + std::string(60 * 1024, 'p') + "\"}");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  clients_.Broadcast(Json{{"event", "job"}, {"n", 1}});
  EXPECT_EQ(b.Read(std::chrono::seconds(2)).value_or("nothing"), "{\"event\":\"job\",\"n\":1}\n");
  Release();
  EXPECT_EQ(a.ReadReply()["id"], 1);
  EXPECT_EQ(b.ReadReply()["id"], 2);
}

TEST_F(WebSocketServerTest, ConnectionsAreCappedInAllAndPerOrigin) {
  WebSocketLimits limits;
  limits.max_connections = 3;
  limits.max_per_origin = 2;
  StartServer(limits);
  auto connect = [&](const std::string& origin) -> std::unique_ptr<Client> {
    try {
      auto c = std::make_unique<Client>(port_, origin);
      c->ReadJson();
      return c;
    } catch (const beast::system_error& e) {
      // The library's client fails a handshake answered with anything but 101.
      EXPECT_EQ(e.code(), websocket::error::upgrade_declined) << origin;
      return nullptr;
    }
  };
  auto x1 = connect("https://x.example");
  auto x2 = connect("https://x.example");
  EXPECT_TRUE(x1 && x2);
  EXPECT_FALSE(connect("https://x.example"));  // a third from one origin
  auto y = connect("https://y.example");
  EXPECT_TRUE(y);
  EXPECT_FALSE(connect("https://z.example"));  // a fourth in all
  // A seat comes back when its connection ends.
  x1->Drop();
  ASSERT_TRUE(WaitForClients(2));
  EXPECT_TRUE(connect("https://z.example"));
}

#if defined(__linux__)
// Bytes of the kernel's receive queue of the TCP socket from local_port to
// remote_port: what was sent to it and not yet read by the program.
std::size_t UnreadBytes(int local_port, int remote_port) {
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  std::getline(tcp, line);
  char want_local[16], want_remote[16];
  std::snprintf(want_local, sizeof want_local, ":%04X", local_port);
  std::snprintf(want_remote, sizeof want_remote, ":%04X", remote_port);
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    fields >> slot >> local >> remote >> state >> queues;
    if (local.ends_with(want_local) && remote.ends_with(want_remote)) {
      return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
  }
  ADD_FAILURE() << "no socket " << local_port << " -> " << remote_port;
  return 0;
}

TEST_F(WebSocketServerTest, AConnectionHoldsOneIncomingMessageWhileItsRequestRuns) {
  WebSocketLimits limits;
  limits.max_message = 1u << 20;
  StartServer(limits);
  Client c(port_);
  c.ReadJson();
  c.Send(R"({"id":1,"call":"block"})");
  // Masked frames of 512 KiB each (a zero mask leaves the payload as it is),
  // written without waiting until the kernel takes no more.
  const std::string payload =
      R"({"id":2,"call":"fast","params":")" + std::string(512 * 1024 - 35, 'p') + "\"}";
  std::string frame = {static_cast<char>(0x81), static_cast<char>(0xFF)};
  for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((payload.size() >> shift) & 0xFF);
  frame += std::string(4, '\0') + payload;
  c.socket().non_blocking(true);
  std::size_t sent = 0;
  for (int idle_rounds = 0; idle_rounds < 3 && sent < (64u << 20);) {
    beast::error_code ec;
    const std::size_t n = c.socket().write_some(
        asio::buffer(frame.data() + sent % frame.size(), frame.size() - sent % frame.size()), ec);
    sent += n;
    if (ec == asio::error::would_block) {
      // Give a server that reads ahead every chance to do so.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ++idle_rounds;
    } else if (n > 0) {
      idle_rounds = 0;
    }
  }
  int queued_here = 0;
  ASSERT_EQ(::ioctl(c.socket().native_handle(), SIOCOUTQ, &queued_here), 0);
  const std::size_t on_the_wire =
      static_cast<std::size_t>(queued_here) + UnreadBytes(port_, c.socket().local_endpoint().port());
  // What left the kernel's queues is in the agent's memory: one message at most.
  EXPECT_LE(sent - on_the_wire, limits.max_message + 64 * 1024) << sent << " sent";
  Release();
}

// A connection waiting for room reads no further: the rest of its message
// stays with the kernel and the sender.
TEST_F(WebSocketServerTest, AMessageWaitingForRoomStaysOnTheWire) {
  const WebSocketLimits limits = SmallBudget();
  StartServer(limits);
  Client a(port_), b(port_);
  a.ReadJson();
  b.ReadJson();
  a.Send(LargeRequest(1, "block"));
  ASSERT_TRUE(testing::WaitUntil([&] { return server_->budget_held() > 900u * 1024; }));
  const std::string request = LargeRequest(2, "fast");
  std::thread sender([&] { b.Send(request); });  // blocks until the server reads it all
  std::size_t on_the_wire = 0;
  // Until the kernel's buffers are as full as they get.
  for (std::size_t last = SIZE_MAX; on_the_wire != last;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    last = on_the_wire;
    int queued_here = 0;
    ASSERT_EQ(::ioctl(b.socket().native_handle(), SIOCOUTQ, &queued_here), 0);
    on_the_wire =
        static_cast<std::size_t>(queued_here) + UnreadBytes(port_, b.socket().local_endpoint().port());
  }
  // The server has read the free part and a grant as large, and the
  // library's own small buffer, no more.
  EXPECT_GT(on_the_wire, request.size() - 2 * limits.free_bytes - 64 * 1024);
  Release();
  sender.join();
  EXPECT_EQ(a.ReadJson()["id"], 1);
  EXPECT_EQ(b.ReadJson()["id"], 2);
}
#endif

}  // namespace
}  // namespace corvane::server
