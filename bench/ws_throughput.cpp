// WebSocket throughput: 100 connections each send 1,000 getVersion requests
// back to back (pipelined) and read the replies, which must come in order.
// Prints requests per second and reply-time percentiles (from a request's
// send to its reply). Serves itself in-process unless given --port N of a
// running agent.
#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "percentile.h"
#include "server/clients.h"
#include "server/dispatcher.h"
#include "server/websocket_server.h"
#include "testing/system_env.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using corvane::bench::Percentile;

constexpr int kConnections = 100;
constexpr int kRequests = 1000;
// Least requests per second for exit status 0. With all 100 x 1,000 = 100,000 replies in, the
// whole run has to end within 2 seconds.
constexpr double kGuard = 50000;

// One instance in main, shared by reference by all clients. It needs no lock because the handlers
// that write it run on the single thread inside ioc.run().
struct Totals {
  std::vector<double> reply_us;
  // Also counts replies with no "result" in them, even when their id is the expected one.
  int out_of_order = 0;
  int failed = 0;
  int finished = 0;
};

// One connection's life as a chain of callbacks: connect, handshake, challenge, one written burst,
// then a read per reply. Each pending callback holds a shared_ptr to the client, so it is
// destroyed once none is left.
class BenchClient : public std::enable_shared_from_this<BenchClient> {
 public:
  BenchClient(asio::io_context& ioc, tcp::endpoint ep, Totals& totals)
      : ws_(ioc), ep_(ep), totals_(totals), sent_at_(kRequests) {}

  void Start() {
    ws_.next_layer().async_connect(ep_, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->Fail();
      self->ws_.async_handshake("127.0.0.1", "/", [self](beast::error_code ec) {
        if (ec) return self->Fail();
        // The challenge comes first.
        self->ws_.async_read(self->buffer_, [self](beast::error_code ec, std::size_t) {
          if (ec) return self->Fail();
          // Drop the challenge, or the first reply would be appended behind it and its id would
          // not be found at the start of the buffer.
          self->buffer_.consume(self->buffer_.size());
          // Write only starts the sending, so reading begins while requests may still be going out
          // and the replies do not pile up unread.
          self->Write();
          self->Read();
        });
      });
    });
  }

 private:
  // All requests at once, back to back: masked client frames written as one
  // burst, so the client spends its time reading rather than in a syscall per
  // request. Beast does the handshake and the reading.
  void Write() {
    std::uint32_t key = 0x9e3779b9u;
    for (int i = 0; i < kRequests; ++i) {
      const std::string text = "{\"id\":" + std::to_string(i) + ",\"call\":\"getVersion\"}";
      key = key * 1664525u + 1013904223u;
      const unsigned char mask[4] = {static_cast<unsigned char>(key), static_cast<unsigned char>(key >> 8),
                                     static_cast<unsigned char>(key >> 16),
                                     static_cast<unsigned char>(key >> 24)};
      out_ += static_cast<char>(0x81);                // FIN, text
      // The longest text, with id 999, is 30 bytes, so the length fits in the low seven bits: 0x80
      // | 30 = 0x9E. From 126 on the frame would need an extended length field.
      out_ += static_cast<char>(0x80 | text.size());  // masked, length < 126
      out_.append(reinterpret_cast<const char*>(mask), 4);
      for (std::size_t k = 0; k < text.size(); ++k) out_ += static_cast<char>(text[k] ^ mask[k % 4]);
    }
    // One instant for all requests, since they leave in one write; a later reply's time therefore
    // includes the wait behind the earlier ones.
    const auto now = Clock::now();
    std::fill(sent_at_.begin(), sent_at_.end(), now);
    // Goes to the TCP socket beneath Beast, which would otherwise frame the bytes a second time.
    // out_ must stay unchanged until the write ends; as a member of the client that self keeps
    // alive, it does.
    asio::async_write(ws_.next_layer(), asio::buffer(out_),
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (ec) self->Fail();
                      });
  }

  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Fail();
      self->OnReply();
    });
  }

  void OnReply() {
    const auto now = Clock::now();
    const std::string reply = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    // rfind at position 0 tests the prefix, whose 6 characters are then skipped: {"id":42,...
    // gives 42. A reply without the prefix gives -1, which never equals received_ and so counts as
    // out of order.
    const int id = reply.rfind("{\"id\":", 0) == 0 ? std::atoi(reply.c_str() + 6) : -1;
    if (id != received_ || reply.find("\"result\"") == std::string::npos) ++totals_.out_of_order;
    // The clamp turns -1 into slot 0, keeping the index inside sent_at_.
    const auto at = sent_at_[static_cast<std::size_t>(std::clamp(id, 0, kRequests - 1))];
    totals_.reply_us.push_back(std::chrono::duration<double, std::micro>(now - at).count());
    if (++received_ < kRequests) return Read();
    ++totals_.finished;
    beast::error_code ignored;
    ws_.next_layer().close(ignored);
  }

  // The read and the write can both fail, and closing the socket aborts whichever is still
  // pending, which lands here again; failed_ makes the connection count once.
  void Fail() {
    if (failed_) return;
    failed_ = true;
    ++totals_.failed;
    beast::error_code ignored;
    ws_.next_layer().close(ignored);
  }

  websocket::stream<tcp::socket> ws_;
  tcp::endpoint ep_;
  Totals& totals_;
  beast::flat_buffer buffer_;
  std::string out_;
  std::vector<Clock::time_point> sent_at_;
  int received_ = 0;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane;
  int port = 0;
  if (argc == 3 && std::string(argv[1]) == "--port") port = std::atoi(argv[2]);

  platform::Logger log;
  server::Clients clients;
  server::MethodTable methods, ungated;
  server::Dispatcher dispatcher(
      methods, [](server::Connection&) { return Status::Ok(); }, ungated, log);
  std::unique_ptr<server::WebSocketServer> local;
  if (port == 0) {
    local = std::make_unique<server::WebSocketServer>(testing::SystemEnv(), log, clients, dispatcher);
    Result<int> bound = local->Start({0});
    if (!bound.ok()) {
      std::fprintf(stderr, "%s\n", bound.error().message.c_str());
      return 1;
    }
    port = bound.value();
  }

  asio::io_context ioc;
  Totals totals;
  const tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
  const auto start = Clock::now();
  // The temporary shared_ptr ends with the statement; the connect callback made in Start keeps the
  // client alive.
  for (int i = 0; i < kConnections; ++i) std::make_shared<BenchClient>(ioc, ep, totals)->Start();
  ioc.run();
  // Includes connecting, handshakes and challenges, not just the requests.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  const double replies = static_cast<double>(totals.reply_us.size());
  std::printf("websocket getVersion: %d connections x %d pipelined requests%s\n", kConnections, kRequests,
              local ? " (in-process server)" : "");
  std::printf("  replies            %.0f in %.3f s\n", replies, seconds);
  std::printf("  requests/second    %.0f\n", replies / seconds);
  std::printf("  reply time p50     %.2f ms\n", Percentile(totals.reply_us, 0.50) / 1000);
  std::printf("  reply time p99     %.2f ms\n", Percentile(totals.reply_us, 0.99) / 1000);
  std::printf("  out of order       %d\n", totals.out_of_order);
  std::printf("  failed connections %d\n", totals.failed);
  // Far above what any page needs: a guard against losing the gathered writes.
  const bool fast = replies / seconds >= kGuard;
  std::printf("  guard              %.0f requests/second: %s\n", kGuard, fast ? "met" : "NOT MET");
  const bool ok = totals.failed == 0 && totals.out_of_order == 0 && totals.finished == kConnections;
  return ok && fast ? 0 : 1;
}
