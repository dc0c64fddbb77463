// The load side of bench/print_throughput.py: opens one WebSocket connection
// to a running agent per printer and sends print requests on each, one after
// another (the next once the reply to the last is in). Every reply must show
// the job "printed". Prints printed jobs per second and the median and 99th
// percentile reply time (request sent to reply read).
//
// With --bare, no agent: each job is the file's bytes written straight to the
// printer on a connection of its own, timed from connect until the printer
// has ended its side after our end of stream (as the agent waits for it).
// With --bare-status, the same after asking the printer's status as the
// agent must before each job: DLE EOT 1, 2 and 4, each answer awaited before
// the next query; a job goes only to a printer whose answers say ready.
//
//   print_client --port N --jobs N --ticket FILE HOST:PORT [HOST:PORT...]
//   print_client --bare|--bare-status --jobs N --ticket FILE HOST:PORT [HOST:PORT...]
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "percentile.h"
#include "util/json.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using corvane::Json;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "print_client: %s\n", message.c_str());
  std::exit(1);
}

struct Options {
  bool bare = false;
  bool ask_status = false;  // the bare write asks DLE EOT 1, 2 and 4 first
  int port = 0;
  int jobs = 300;
  std::string ticket;
  std::vector<std::pair<std::string, int>> printers;
};

Options ParseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--bare" || arg == "--bare-status") {
      o.bare = true;
      o.ask_status = arg == "--bare-status";
      continue;
    }
    if ((arg == "--port" || arg == "--jobs" || arg == "--ticket") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--port") o.port = std::atoi(value.c_str());
      if (arg == "--jobs") o.jobs = std::atoi(value.c_str());
      if (arg == "--ticket") {
        std::ifstream in(value, std::ios::binary);
        if (!in) Fail("cannot read " + value);
        o.ticket.assign(std::istreambuf_iterator<char>(in), {});
      }
      continue;
    }
    const std::size_t colon = arg.rfind(':');
    if (colon == std::string::npos) Fail("not HOST:PORT: " + arg);
    o.printers.emplace_back(arg.substr(0, colon), std::atoi(arg.c_str() + colon + 1));
  }
  if ((o.port <= 0 && !o.bare) || o.jobs <= 0 || o.printers.empty()) {
    Fail(
        "usage: print_client --port N | --bare | --bare-status --jobs N --ticket FILE HOST:PORT "
        "[HOST:PORT...]");
  }
  return o;
}

// One connection's run; adds each reply time in microseconds to times.
void RunConnection(const Options& o, const std::pair<std::string, int>& printer, std::vector<double>& times) {
  asio::io_context io;
  websocket::stream<tcp::socket> ws(io);
  tcp::resolver resolver(io);
  asio::connect(ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(o.port)));
  ws.next_layer().set_option(tcp::no_delay(true));
  ws.handshake("127.0.0.1", "/");
  ws.text(true);
  beast::flat_buffer buffer;
  ws.read(buffer);  // the challenge
  buffer.consume(buffer.size());

  Json params = {{"printer", {{"host", printer.first}, {"port", printer.second}}},
                 {"data", Json::array({Json{{"data", o.ticket}}})}};
  for (int i = 0; i < o.jobs; ++i) {
    const std::string request = corvane::DumpCompact(Json{{"id", i}, {"call", "print"}, {"params", params}});
    const Clock::time_point start = Clock::now();
    ws.write(asio::buffer(request));
    Json reply;
    do {
      ws.read(buffer);  // job events come too; the reply is the message that is not one
      reply = Json::parse(beast::buffers_to_string(buffer.data()));
      buffer.consume(buffer.size());
    } while (reply.contains("event"));
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (reply["id"] != i || reply["result"]["state"] != "printed") {
      throw std::runtime_error("job not printed: " + reply.dump());
    }
  }
  ws.close(websocket::close_code::normal);
}

// Whether the printer s reaches is ready, by the answers to DLE EOT 1
// (off-line), 2 (cover, paper end, error) and 4 (paper end), asked one after
// another.
bool Ready(tcp::socket& s) {
  bool ready = true;
  for (const unsigned char n : {1, 2, 4}) {
    const unsigned char query[] = {0x10, 0x04, n};
    asio::write(s, asio::buffer(query));
    unsigned char answer = 0;
    asio::read(s, asio::buffer(&answer, 1));
    const unsigned char not_ready = n == 1 ? 0x08 : n == 2 ? 0x64 : 0x60;
    if ((answer & not_ready) != 0) ready = false;
  }
  return ready;
}

// The same jobs without the agent; adds each one's time in microseconds to times.
void RunBare(const Options& o, const std::pair<std::string, int>& printer, std::vector<double>& times) {
  asio::io_context io;
  const tcp::endpoint at(asio::ip::make_address(printer.first), static_cast<unsigned short>(printer.second));
  char sink[512];
  for (int i = 0; i < o.jobs; ++i) {
    const Clock::time_point start = Clock::now();
    tcp::socket s(io);
    s.connect(at);
    s.set_option(tcp::no_delay(true));
    if (o.ask_status && !Ready(s)) throw std::runtime_error("bare job: the printer is not ready");
    asio::write(s, asio::buffer(o.ticket));
    s.shutdown(tcp::socket::shutdown_send);
    beast::error_code ec;
    while (!ec) s.read_some(asio::buffer(sink), ec);
    if (ec != asio::error::eof) throw std::runtime_error("bare job: " + ec.message());
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = ParseArgs(argc, argv);
  std::vector<std::vector<double>> times(o.printers.size());
  std::mutex errors_mu;
  std::vector<std::string> errors;
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < o.printers.size(); ++i) {
    threads.emplace_back([&, i] {
      try {
        (o.bare ? RunBare : RunConnection)(o, o.printers[i], times[i]);
      } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(errors_mu);
        errors.push_back(e.what());
      }
    });
  }
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!errors.empty()) Fail(errors.front());

  std::vector<double> all;
  for (const auto& t : times) all.insert(all.end(), t.begin(), t.end());
  const std::size_t n = all.size();
  std::printf(
      "%zu connection(s) to %zu printer(s): %.0f jobs/s, reply median %.2f ms, p99 %.2f ms (%zu jobs)\n",
      o.printers.size(), o.printers.size(), static_cast<double>(n) / seconds,
      corvane::bench::Percentile(all, 0.5) / 1000, corvane::bench::Percentile(all, 0.99) / 1000, n);
  return 0;
}
