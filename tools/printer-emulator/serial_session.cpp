// The emulator as a printer on a serial port: a pseudo-terminal whose master
// side is the printer. It holds the port's side open itself, so the port
// lives from one opening by the agent to the next, as a real one does.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>

#include "printer-emulator/printer_emulator.h"
#include "printer-emulator/status_queries.h"

namespace corvane::emulator {

namespace asio = boost::asio;
using boost::system::error_code;

// Runs on the io_ thread once StartSerial has started it. Each pending operation holds a shared
// pointer to the session, which keeps it alive until the last handler is done, even after
// CloseSerial has let go of it.
class PrinterEmulator::SerialSession : public std::enable_shared_from_this<SerialSession> {
 public:
  SerialSession(PrinterEmulator& owner, int master, int port_side)
      : owner_(owner),
        master_(owner.io_, master),
        port_side_(port_side),
        gap_(owner.io_),
        pace_(owner.io_),
        watch_(owner.io_),
        queries_([this](int n) { Query(n); }) {}

  // Kept out of the constructor because shared_from_this needs the owning shared_ptr to exist
  // already.
  void Begin() {
    Read();
    if (!owner_.options_.hold_file.empty()) Watch();
  }

  // Hands over the unfinished job first. Closing and cancelling bring pending operations back with
  // an error, on which their handlers stop; the -1 keeps a second call from closing the descriptor
  // again.
  void Close() {
    EndJob();
    error_code ignored;
    master_.close(ignored);
    gap_.cancel();
    pace_.cancel();
    watch_.cancel();
    if (port_side_ >= 0) ::close(port_side_);
    port_side_ = -1;
  }

  // Sends one byte per change, XOFF (0x13) to hold and XON (0x11) to release. With a hold file
  // set, the next Watch puts the file's word back in force.
  void Hold(bool held) {
    if (held == held_) return;
    held_ = held;
    Send(std::string(1, held ? '\x13' : '\x11'));
  }

 private:
  void Read() {
    // At 9600 baud the paced size is 9 bytes; below 1000 baud the division gives 0 and the clamp
    // raises it to 1.
    std::size_t want = buf_.size();
    // Paced: 10 ms of the line at a time.
    if (owner_.options_.baud > 0)
      want = std::clamp<std::size_t>(static_cast<std::size_t>(owner_.options_.baud / 1000), 1, buf_.size());
    master_.async_read_some(
        asio::buffer(buf_.data(), want),
        [self = shared_from_this()](const error_code& ec, std::size_t n) { self->OnRead(ec, n); });
  }

  void OnRead(const error_code& ec, std::size_t n) {
    if (ec) return;  // closed
    std::string data;
    // Feed calls Query on the spot, so a query in the middle of a read is answered before the data
    // ahead of it is kept.
    for (std::size_t i = 0; i < n; ++i) queries_.Feed(buf_[i], data);
    owner_.Keep(data);
    if (owner_.options_.on_job) job_ += data;
    if (!data.empty()) {
      // A new expiry cancels the earlier wait, so the job ends job_gap after its last data;
      // queries alone do not prolong it.
      gap_.expires_after(owner_.options_.job_gap);
      gap_.async_wait([self = shared_from_this()](const error_code& e) {
        if (!e) self->EndJob();
      });
    }
    // When paced, the next read waits as long as the line would take: 9 bytes at 9600 baud are
    // 9375 microseconds.
    if (owner_.options_.baud <= 0) {
      Read();
      return;
    }
    // Ten bits a byte: start, eight data bits, stop.
    pace_.expires_after(
        std::chrono::microseconds(static_cast<std::int64_t>(n) * 10'000'000 / owner_.options_.baud));
    pace_.async_wait([self = shared_from_this()](const error_code& e) {
      if (!e) self->Read();
    });
  }

  void EndJob() {
    // A DLE still waiting for its next byte belongs to this job, so it is added before the
    // handover.
    queries_.End(job_);
    if (owner_.options_.on_job && !job_.empty()) owner_.options_.on_job(std::move(job_));
    job_.clear();
  }

  void Query(int n) {
    owner_.KeepQuery(n);
    const std::string answer = owner_.AnswerFor(n);
    if (!answer.empty()) Send(answer);
  }

  void Send(std::string bytes) {
    // One write at a time: a Send during a write only queues. Adding at the end of a deque leaves
    // the front string in place, so the buffer being written stays valid.
    const bool idle = outbox_.empty();
    outbox_.push_back(std::move(bytes));
    if (idle) SendNext();
  }

  void SendNext() {
    asio::async_write(master_, asio::buffer(outbox_.front()),
                      [self = shared_from_this()](const error_code& ec, std::size_t) {
                        self->outbox_.pop_front();
                        if (!ec && !self->outbox_.empty()) self->SendNext();
                      });
  }

  void Watch() {
    std::ifstream in(owner_.options_.hold_file);
    // A missing or empty file leaves word empty, which counts as a release.
    std::string word;
    in >> word;
    if ((word == "xoff") != held_) {
      Hold(word == "xoff");
      // Whoever wrote the file learns that the byte went.
      std::ofstream(owner_.options_.hold_file + ".sent") << word << "\n";
    }
    watch_.expires_after(std::chrono::milliseconds(100));
    watch_.async_wait([self = shared_from_this()](const error_code& e) {
      if (!e) self->Watch();
    });
  }

  PrinterEmulator& owner_;
  asio::posix::stream_descriptor master_;
  int port_side_;
  asio::steady_timer gap_, pace_, watch_;
  StatusQueries queries_;
  std::array<unsigned char, 4096> buf_{};
  std::deque<std::string> outbox_;
  std::string job_;
  bool held_ = false;
};

Result<std::string> PrinterEmulator::StartSerial() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    // Saved before close, which may change errno.
    const std::string why = std::strerror(errno);
    if (master >= 0) ::close(master);
    return MakeError("no se puede crear un pseudoterminal: " + why);
  }
  const std::string path = ::ptsname(master);
  const int port_side = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (port_side < 0) {
    ::close(master);
    return MakeError("no se puede abrir " + path + ": " + std::strerror(errno));
  }
  // Raw both ways, as a serial line is, and the sender stopped by XOFF until
  // whoever opens the port sets it otherwise.
  for (int fd : {master, port_side}) {
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    // Must follow cfmakeraw, which clears IXON.
    if (fd == port_side) t.c_iflag |= IXON;
    ::tcsetattr(fd, TCSANOW, &t);
  }
  serial_ = std::make_shared<SerialSession>(*this, master, port_side);
  // Comes before the thread starts, so that run finds work and does not return at once.
  serial_->Begin();
  thread_ = std::thread([this] { io_.run(); });
  return path;
}

void PrinterEmulator::Hold(bool held) {
  // Session state belongs to the io_ thread, so serial_ is checked and used there, not on the
  // caller's thread.
  asio::post(io_, [this, held] {
    if (serial_) serial_->Hold(held);
  });
}

void PrinterEmulator::Unplug() {
  asio::post(io_, [this] { CloseSerial(); });
}

void PrinterEmulator::CloseSerial() {
  if (serial_) serial_->Close();
  serial_.reset();
}

}  // namespace corvane::emulator
