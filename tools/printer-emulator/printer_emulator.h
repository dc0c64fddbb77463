// A network receipt printer for tests and for developers without one: it
// accepts TCP connections, answers ESC/POS real-time status queries (DLE EOT
// n) with configured bytes, and keeps every other byte it receives.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/result.h"

namespace corvane::emulator {

struct EmulatorOptions {
  enum class Mode {
    kNormal,  // read everything, answer queries
    kRefuse,  // close each connection as soon as it is accepted
    kSilent,  // accept and never read nor answer
    kStall,   // read stall_after bytes of each connection, then stop reading
  };
  std::string bind = "127.0.0.1";
  int port = 0;                        // 0: any free port
  std::map<int, std::string> answers;  // DLE EOT n -> bytes sent back; no entry: no answer
  std::string answers_file;            // when set, answers are read from it at every query
  std::string record_file;             // bytes received (queries excepted) are appended here
  std::string queries_file;            // one line "n" is appended per query received
  Mode mode = Mode::kNormal;
  std::size_t stall_after = 0;
  bool remember = true;  // keep received bytes and queries for Received()/Queries()
  // Called on the serving thread with each connection's bytes (queries
  // excepted) once the peer has sent them all; it must return quickly. On a
  // serial line, a job ends with job_gap of silence.
  std::function<void(std::string)> on_job;

  // A serial printer (StartSerial): the line's speed, which it reads no
  // faster than (0: as fast as bytes come); the silence that ends a job; and
  // a file that holds the sender while it says "xoff" (XOFF sent) and
  // releases it once it says anything else (XON), looked at ten times a
  // second; once the byte is sent, the word is written to hold_file
  // + ".sent".
  std::int64_t baud = 0;
  std::chrono::milliseconds job_gap{300};
  std::string hold_file;
};

// Reads answers from text lines "n=HEX" (hex digits, two per byte; blank
// lines and lines starting with # skipped).
Result<std::map<int, std::string>> ParseAnswers(const std::string& text);

class PrinterEmulator {
 public:
  explicit PrinterEmulator(EmulatorOptions options);
  ~PrinterEmulator();
  PrinterEmulator(const PrinterEmulator&) = delete;
  PrinterEmulator& operator=(const PrinterEmulator&) = delete;

  // Binds and starts serving on a thread of its own; returns the bound port.
  Result<int> Start();
  // Serves on a new pseudo-terminal instead, as a printer on a serial port
  // (Linux only); returns the path of the port's side (/dev/pts/N).
  Result<std::string> StartSerial();
  // On a serial line: sends XOFF (held) or XON, as a printer whose buffer
  // fills and empties.
  void Hold(bool held);
  // On a serial line: the port goes away, as an unplugged adapter's does.
  void Unplug();
  // Stops serving and closes every connection.
  void Stop();

  // The bytes received so far, queries excepted (when remember is on).
  std::string Received() const;
  // The n of every query received so far, in order (when remember is on).
  std::vector<int> Queries() const;
  // The number of connections accepted so far.
  int Connections() const;

 private:
  class Session;
  friend class Session;
  class SerialSession;
  friend class SerialSession;
  void Accept();
  // Called by sessions on the serving thread.
  std::string AnswerFor(int n);
  void Keep(const std::string& bytes);
  void KeepQuery(int n);
  // Ends the serial session, if any; on the serving thread.
  void CloseSerial();

  EmulatorOptions options_;
  boost::asio::io_context io_{1};
  boost::asio::ip::tcp::acceptor acceptor_{io_};
  std::vector<std::shared_ptr<Session>> sessions_;  // touched on the serving thread only
  std::shared_ptr<SerialSession> serial_;           // likewise
  std::thread thread_;
  mutable std::mutex mu_;  // guards what follows
  std::string received_;
  std::vector<int> queries_;
  int connections_ = 0;
};

}  // namespace corvane::emulator
