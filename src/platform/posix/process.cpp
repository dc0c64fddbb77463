#include "platform/posix/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

extern char** environ;

namespace corvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Closes a descriptor on every way out.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// What the child is given. Each descriptor in fds is placed at its number in
// the child; every other descriptor is closed when the program starts,
// whatever flag it carries, so no socket or file of the agent (nor of a
// library it uses) reaches a program it runs.
struct ChildSetup {
  const char* program = nullptr;
  char* const* argv = nullptr;
  std::vector<std::pair<int, int>> fds;  // (descriptor here, number in the child)
  pid_t parent = 0;
  int report_fd = -1;  // close-on-exec pipe that carries errno when exec fails
};

constexpr std::size_t kMaxPlaced = 8;

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void ExecChild(const ChildSetup& setup) {
  // Its own process group, so that the deadline can end everything it started.
  ::setpgid(0, 0);
  // Ended with the agent: a browser run or a question left behind by an agent
  // that died would hold memory, or a box, for nobody.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != setup.parent) ::_exit(127);
  for (int sig : {SIGPIPE, SIGTERM, SIGINT}) ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Everything is first copied above the numbers it goes to, so that placing
  // one never overwrites another still to be placed.
  const std::size_t count = setup.fds.size();
  int floor = std::max(3, setup.report_fd + 1);
  for (const auto& [from, to] : setup.fds) floor = std::max({floor, from + 1, to + 1});
  const int report = ::fcntl(setup.report_fd, F_DUPFD_CLOEXEC, floor);
  int copies[kMaxPlaced];
  if (report < 0 || count > kMaxPlaced) ::_exit(127);
  for (std::size_t i = 0; i < count; ++i) {
    copies[i] = ::fcntl(setup.fds[i].first, F_DUPFD_CLOEXEC, floor);
    if (copies[i] < 0) ::_exit(127);
  }
  int top = 2;
  for (std::size_t i = 0; i < count; ++i) {
    if (::dup2(copies[i], setup.fds[i].second) < 0) ::_exit(127);
    top = std::max(top, setup.fds[i].second);
  }
  // The report pipe stays usable up to exec.
  if (::close_range(static_cast<unsigned>(top) + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) ::_exit(127);
  ::execve(setup.program, setup.argv, environ);
  const int err = errno;
  [[maybe_unused]] ssize_t n = ::write(report, &err, sizeof err);
  ::_exit(127);
}

// Waits for the child's exec: returns 0 once it ran, else the errno of exec.
int ExecError(int report_read) {
  int err = 0;
  ssize_t got = 0;
  do {
    got = ::read(report_read, &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof err) ? err : 0;
}

class PosixProcessRunner final : public ProcessRunner {
 public:
  Result<ProcessOutcome> Run(const std::string& program, const std::vector<std::string>& args,
                             std::chrono::milliseconds deadline) override {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return MakeError(std::string("pipe: ") + std::strerror(errno));
    Fd read_end(fds[0]);
    Fd write_end(fds[1]);
    if (::pipe2(fds, O_CLOEXEC) != 0) return MakeError(std::string("pipe: ") + std::strerror(errno));
    Fd report_read(fds[0]);
    Fd report_write(fds[1]);
    Fd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (null_in.get() < 0) return MakeError(std::string("/dev/null: ") + std::strerror(errno));

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    ChildSetup setup;
    setup.program = program.c_str();
    setup.argv = argv.data();
    setup.fds = {{null_in.get(), 0}, {write_end.get(), 1}, {write_end.get(), 2}};
    setup.parent = ::getpid();
    setup.report_fd = report_write.get();

    const pid_t pid = ::fork();
    if (pid < 0) return MakeError("no se pudo ejecutar " + program + ": " + std::strerror(errno));
    if (pid == 0) ExecChild(setup);
    // Set on both sides, so that a deadline kill never misses the group.
    ::setpgid(pid, pid);
    write_end.reset();
    report_write.reset();
    null_in.reset();
    if (const int err = ExecError(report_read.get()); err != 0) {
      int ignored = 0;
      ::waitpid(pid, &ignored, 0);
      return MakeError("no se pudo ejecutar " + program + ": " + std::strerror(err));
    }

    ProcessOutcome out;
    const auto end =
        deadline == std::chrono::milliseconds::max() ? Clock::time_point::max() : Clock::now() + deadline;
    bool pipe_open = true;
    bool reaped = false;
    int wstatus = 0;
    Clock::time_point reaped_at{};
    while (true) {
      if (!reaped) {
        pid_t w = ::waitpid(pid, &wstatus, WNOHANG);
        if (w == pid) {
          reaped = true;
          reaped_at = Clock::now();
        }
      }
      // Stop once the program has ended and its output is drained; helpers it
      // left behind get a moment to close the pipe, not more.
      if (reaped && (!pipe_open || Clock::now() - reaped_at > std::chrono::milliseconds(200))) break;
      if (!reaped && Clock::now() >= end) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &wstatus, 0);
        out.timed_out = true;
        break;
      }
      if (pipe_open) {
        pollfd p{read_end.get(), POLLIN, 0};
        int r = ::poll(&p, 1, 20);
        if (r > 0) {
          char buf[4096];
          ssize_t n = ::read(read_end.get(), buf, sizeof buf);
          if (n > 0) {
            if (out.output.size() < kMaxOutput) out.output.append(buf, static_cast<std::size_t>(n));
          } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            pipe_open = false;
          }
        }
      } else {
        ::usleep(10000);
      }
    }
    // Whatever the program started and left running goes with it.
    ::kill(-pid, SIGKILL);
    if (!out.timed_out) {
      out.exit_code = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    } else {
      out.exit_code = -1;
    }
    return out;
  }

  std::string FindInPath(const std::string& name) override {
    if (name.find('/') != std::string::npos) return IsExecutable(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
      std::string candidate = dir.empty() ? std::string(".") : dir;
      candidate.append(1, '/').append(name);
      if (IsExecutable(candidate)) return candidate;
    }
    return {};
  }

  bool RunningAsRoot() override { return ::geteuid() == 0; }

 private:
  static constexpr std::size_t kMaxOutput = 1 << 20;

  static bool IsExecutable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
  }
};

}  // namespace

std::unique_ptr<ProcessRunner> MakePosixProcessRunner() { return std::make_unique<PosixProcessRunner>(); }

}  // namespace corvane::platform
