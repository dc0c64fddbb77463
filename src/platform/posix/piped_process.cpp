#include "platform/posix/piped_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/posix/child_process.h"

namespace corvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The child's descriptors are numbered 3 and 4 by dup2; ours are moved above
// them first, so that no end of ours already has one of those numbers.
constexpr int kFirstOwnFd = 10;

Error SystemError(const std::string& what) { return Error{what + ": " + std::strerror(errno)}; }

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

class PosixPipedProcess final : public PipedProcess {
 public:
  PosixPipedProcess(pid_t pid, int to_child, int from_child) : pid_(pid), to_(to_child), from_(from_child) {}
  ~PosixPipedProcess() override {
    Stop(std::chrono::milliseconds(0));
    CloseFd(to_);
    CloseFd(from_);
  }

  Status Write(std::string_view data) override {
    while (!data.empty()) {
      // A browser that died must not take us with it: no SIGPIPE.
      const ssize_t n = ::send(to_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return SystemError("canal del navegador");
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return Status::Ok();
  }

  Result<std::string> Read(std::chrono::milliseconds timeout) override {
    pollfd p{from_, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (r < 0 && errno != EINTR) return SystemError("canal del navegador");
    if (r <= 0) return std::string();
    char buf[65536];
    const ssize_t n = ::read(from_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return std::string();
    if (n <= 0) return MakeError("el navegador cerró su canal");
    return std::string(buf, static_cast<std::size_t>(n));
  }

  void Stop(std::chrono::milliseconds grace) override {
    if (pid_ <= 0) return;
    // Closing our end asks a browser to quit as well.
    CloseFd(to_);
    const auto end = Clock::now() + grace;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() >= end) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Helpers it started and left behind go with it.
    ::kill(-pid_, SIGKILL);
    pid_ = -1;
  }

  long Id() const override { return pid_; }

 private:
  pid_t pid_;
  int to_;
  int from_;
};

// A one-way channel whose two ends are close-on-exec and numbered kFirstOwnFd or
// above. A socket pair reads and writes as a pipe does for the child, and lets
// our writes fail with an error instead of SIGPIPE when the child is gone.
Status OwnPipe(int (&ends)[2]) {
  int raw[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, raw) != 0) return SystemError("socketpair");
  for (int i = 0; i < 2; ++i) {
    ends[i] = ::fcntl(raw[i], F_DUPFD_CLOEXEC, kFirstOwnFd);
    ::close(raw[i]);
  }
  if (ends[0] < 0 || ends[1] < 0) {
    CloseFd(ends[0]);
    CloseFd(ends[1]);
    return SystemError("socketpair");
  }
  // One way only, as a pipe: the child reads [0] and we write [1], or the reverse.
  ::shutdown(ends[0], SHUT_WR);
  ::shutdown(ends[1], SHUT_RD);
  return Status::Ok();
}

}  // namespace

Result<std::unique_ptr<PipedProcess>> StartPipedProcess(const std::string& program,
                                                        const std::vector<std::string>& args) {
  int in[2];   // we write [1], the child reads [0] as its descriptor 3
  int out[2];  // the child writes [1] as its descriptor 4, we read [0]
  if (Status s = OwnPipe(in); !s.ok()) return s.error();
  if (Status s = OwnPipe(out); !s.ok()) {
    CloseFd(in[0]);
    CloseFd(in[1]);
    return s.error();
  }

  const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  Result<pid_t> started = MakeError("/dev/null: " + std::string(std::strerror(errno)));
  if (null_in >= 0 && null_out >= 0) {
    started =
        StartChild(program, args, {{null_in, 0}, {null_out, 1}, {null_out, 2}, {in[0], 3}, {out[1], 4}});
  }
  for (int fd : {null_in, null_out, in[0], out[1]}) {
    if (fd >= 0) ::close(fd);
  }
  if (!started) {
    CloseFd(in[1]);
    CloseFd(out[0]);
    return started.error();
  }
  const pid_t pid = started.value();
  return std::unique_ptr<PipedProcess>(std::make_unique<PosixPipedProcess>(pid, in[1], out[0]));
}

}  // namespace corvane::platform
