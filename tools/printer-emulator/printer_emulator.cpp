/*
 * Plays a receipt printer over TCP, with all network work on one serving thread. Start binds the
 * port and launches that thread; Accept then makes a Session for each connection. A Session feeds
 * what it reads to StatusQueries, which calls back for each status query, while the remaining
 * bytes go to the record file, to memory and to the job being gathered. Answers leave through a
 * queue, one write at a time. Callers on other threads see only what mu_ guards, and Stop hands
 * its closing work to the serving thread before joining it.
 */
#include "printer-emulator/printer_emulator.h"

#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <deque>
#include <fstream>
#include <sstream>

#include "printer-emulator/status_queries.h"

namespace corvane::emulator {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// Two hexadecimal digits per byte, either case.
Result<std::string> HexBytes(const std::string& text) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // The even length also keeps text[i + 1] in range below. Empty text passes and gives no bytes,
  // so "4=" is a valid line that leaves query 4 unanswered.
  if (text.size() % 2 != 0) return MakeError("número impar de cifras");
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return MakeError("cifra no hexadecimal");
    // "1b" gives 1 * 16 + 11 = 27.
    bytes += static_cast<char>(hi * 16 + lo);
  }
  return bytes;
}

// An empty path means the option was not given. The file is opened and closed on each call, so
// other programs can read the bytes soon after; a failed write is not reported.
void AppendToFile(const std::string& path, const std::string& bytes) {
  if (path.empty() || bytes.empty()) return;
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

}  // namespace

// One bad line refuses the whole text, and a later line for the same n replaces an earlier one.
Result<std::map<int, std::string>> ParseAnswers(const std::string& text) {
  std::map<int, std::string> answers;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) return MakeError("línea sin n=HEX: " + line);
    int n = 0;
    for (std::size_t i = 0; i < eq; ++i) {
      // Testing n before adding a digit keeps it from overflowing: it can reach 255 * 10 + 9 =
      // 2559 at most.
      if (line[i] < '0' || line[i] > '9' || n > 255) return MakeError("n no válido: " + line);
      n = n * 10 + (line[i] - '0');
    }
    Result<std::string> bytes = HexBytes(line.substr(eq + 1));
    if (!bytes.ok()) return MakeError("bytes no válidos: " + line);
    answers[n] = bytes.value();
  }
  return answers;
}

// One accepted connection: reads bytes, splits status queries from data.
class PrinterEmulator::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(PrinterEmulator& owner, tcp::socket socket)
      : owner_(owner), socket_(std::move(socket)), queries_([this](int n) { Query(n); }) {}

  // Kept out of the constructor because Read calls shared_from_this, which works only once a
  // shared_ptr owns the session.
  void Begin() {
    switch (owner_.options_.mode) {
      case EmulatorOptions::Mode::kRefuse:
        Close();
        break;
      case EmulatorOptions::Mode::kSilent:
        break;  // held open, never read
      default:
        Read();
    }
  }

  void Close() {
    error_code ignored;
    socket_.close(ignored);
  }

  bool Open() const { return socket_.is_open(); }

 private:
  void Read() {
    std::size_t want = buf_.size();
    if (owner_.options_.mode == EmulatorOptions::Mode::kStall) {
      // Cannot wrap below zero, as no read asks for more than is left. With stall_after 5000, the
      // reads take at most 4096, then 904, and then stop. Query bytes count too.
      const std::size_t left = owner_.options_.stall_after - total_;
      if (left == 0) return;  // stalled: the peer's writes back up
      want = std::min(want, left);
    }
    socket_.async_read_some(
        asio::buffer(buf_.data(), want),
        [self = shared_from_this()](const error_code& ec, std::size_t n) { self->OnRead(ec, n); });
  }

  void OnRead(const error_code& ec, std::size_t n) {
    total_ += n;
    std::string data;
    for (std::size_t i = 0; i < n; ++i) queries_.Feed(buf_[i], data);
    // End runs before Keep and the job, so whatever it adds to data is still recorded and drawn.
    if (ec) queries_.End(data);
    owner_.Keep(data);
    if (owner_.options_.on_job) job_ += data;
    if (ec) {
      // Any read error ends the job, a reset as well as a normal close. A connection that sent
      // only queries makes none.
      if (owner_.options_.on_job && !job_.empty()) owner_.options_.on_job(std::move(job_));
      Close();
      return;
    }
    Read();
  }

  // The query is noted first, so those without an answer are recorded too.
  void Query(int n) {
    owner_.KeepQuery(n);
    const std::string answer = owner_.AnswerFor(n);
    if (answer.empty()) return;
    // Taken before the push: a queue that already holds something has a write under way, whose
    // handler sends the next. Overlapping async_write calls could mix their bytes.
    const bool idle = outbox_.empty();
    outbox_.push_back(answer);
    if (idle) Send();
  }

  void Send() {
    // The buffer points into the front string, which must stay until the write ends. push_back on
    // a deque does not move its elements, so new answers may join meanwhile.
    asio::async_write(socket_, asio::buffer(outbox_.front()),
                      [self = shared_from_this()](const error_code& ec, std::size_t) {
                        self->outbox_.pop_front();
                        if (!ec && !self->outbox_.empty()) self->Send();
                      });
  }

  PrinterEmulator& owner_;
  tcp::socket socket_;
  std::array<unsigned char, 4096> buf_{};
  StatusQueries queries_;
  std::deque<std::string> outbox_;
  std::size_t total_ = 0;
  std::string job_;  // this connection's bytes, when someone draws them
};

PrinterEmulator::PrinterEmulator(EmulatorOptions options) : options_(std::move(options)) {}

PrinterEmulator::~PrinterEmulator() { Stop(); }

Result<int> PrinterEmulator::Start() {
  error_code ec;
  const asio::ip::address address = asio::ip::make_address(options_.bind, ec);
  if (ec) return MakeError("dirección no válida: " + options_.bind);
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(options_.port));
  acceptor_.open(endpoint.protocol(), ec);
  // Lets a restarted emulator bind the same port while old connections linger in the system.
  if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return MakeError("no se puede escuchar en " + options_.bind + ": " + ec.message());
  // Asked of the acceptor because a configured port of 0 lets the system choose.
  const int port = acceptor_.local_endpoint().port();
  // Must come before the thread starts, as run() returns at once when no work is pending.
  Accept();
  thread_ = std::thread([this] { io_.run(); });
  return port;
}

// Does nothing if never started or already stopped, so the destructor can call it again. It must
// not be called from on_job, which runs on the very thread joined here.
void PrinterEmulator::Stop() {
  if (!thread_.joinable()) return;
  // Posted because sessions_ may be touched on the serving thread only.
  asio::post(io_, [this] {
    error_code ignored;
    acceptor_.close(ignored);
    for (auto& s : sessions_) s->Close();
    sessions_.clear();
    CloseSerial();
    io_.stop();
  });
  thread_.join();
}

void PrinterEmulator::Accept() {
  acceptor_.async_accept([this](const error_code& ec, tcp::socket socket) {
    if (ec) {
      // Closing the acceptor in Stop gives operation_aborted and ends the loop; after other errors
      // it keeps accepting.
      if (ec != asio::error::operation_aborted) Accept();
      return;
    }
    {
      // Counted before Begin, so refused connections are included.
      std::lock_guard<std::mutex> lock(mu_);
      ++connections_;
    }
    // Held here, since silent and stalled sessions have no pending read to
    // keep them alive; closed ones are let go.
    std::erase_if(sessions_, [](const std::shared_ptr<Session>& s) { return !s->Open(); });
    auto session = std::make_shared<Session>(*this, std::move(socket));
    sessions_.push_back(session);
    session->Begin();
    Accept();
  });
}

// An answers file that is missing, or has a bad line, means no answer rather than a fall back to
// the configured ones.
std::string PrinterEmulator::AnswerFor(int n) {
  if (!options_.answers_file.empty()) {
    std::ifstream in(options_.answers_file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Result<std::map<int, std::string>> answers = ParseAnswers(text.str());
    if (!answers.ok()) return "";
    auto it = answers->find(n);
    return it == answers->end() ? "" : it->second;
  }
  auto it = options_.answers.find(n);
  return it == options_.answers.end() ? "" : it->second;
}

// The record file is written whether or not remember is on, and outside the lock, so a slow disk
// does not hold up Received.
void PrinterEmulator::Keep(const std::string& bytes) {
  if (bytes.empty()) return;
  AppendToFile(options_.record_file, bytes);
  if (!options_.remember) return;
  std::lock_guard<std::mutex> lock(mu_);
  received_ += bytes;
}

void PrinterEmulator::KeepQuery(int n) {
  AppendToFile(options_.queries_file, std::to_string(n) + "\n");
  if (!options_.remember) return;
  std::lock_guard<std::mutex> lock(mu_);
  queries_.push_back(n);
}

std::string PrinterEmulator::Received() const {
  std::lock_guard<std::mutex> lock(mu_);
  return received_;
}

std::vector<int> PrinterEmulator::Queries() const {
  std::lock_guard<std::mutex> lock(mu_);
  return queries_;
}

int PrinterEmulator::Connections() const {
  std::lock_guard<std::mutex> lock(mu_);
  return connections_;
}

}  // namespace corvane::emulator
