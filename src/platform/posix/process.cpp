/*
 * Runs external programs and looks them up in PATH. Run gives the child /dev/null as input and one
 * pipe for both output streams, then loops in a single thread, in turn checking for its end,
 * checking the deadline and draining the pipe. Whichever way the loop ends, the child's process
 * group is killed, which needs the child to lead a group of its own.
 */
#include "platform/posix/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

#include "platform/posix/child_process.h"
#include "platform/posix/fd.h"
#include "platform/posix/piped_process.h"

extern char** environ;

namespace corvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

class PosixProcessRunner final : public ProcessRunner {
 public:
  // An error means the program could not be started; a timeout or a failing exit status comes back
  // as an outcome.
  Result<ProcessOutcome> Run(const std::string& program, const std::vector<std::string>& args,
                             std::chrono::milliseconds deadline) override {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return MakeError(std::string("pipe: ") + std::strerror(errno));
    Fd read_end(fds[0]);
    Fd write_end(fds[1]);
    Fd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (null_in.get() < 0) return MakeError(std::string("/dev/null: ") + std::strerror(errno));
    Result<pid_t> started =
        StartChild(program, args, {{null_in.get(), 0}, {write_end.get(), 1}, {write_end.get(), 2}});
    if (!started) return started.error();
    const pid_t pid = started.value();
    // While this copy stayed open the pipe would never report its end, and each run would last the
    // full 200 ms of grace.
    write_end.reset();
    null_in.reset();

    ProcessOutcome out;
    // The maximum means no deadline; added to the current time it would overflow.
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
      // Checked after waitpid, so a program already found ended is not reported as timed out.
      if (!reaped && Clock::now() >= end) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &wstatus, 0);
        out.timed_out = true;
        break;
      }
      if (pipe_open) {
        pollfd p{read_end.get(), POLLIN, 0};
        // The short wait brings the loop back to waitpid and the deadline even when the program
        // prints nothing.
        int r = ::poll(&p, 1, 20);
        if (r > 0) {
          char buf[4096];
          ssize_t n = ::read(read_end.get(), buf, sizeof buf);
          if (n > 0) {
            // Output past the limit is still read but dropped, so the program does not block on a
            // full pipe. The size is tested before appending: 1048575 bytes can still grow by
            // 4096.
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
      // A program ended by a signal gets 128 plus its number, as in a shell: SIGKILL, 9, gives
      // 137.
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
      // An empty entry means the current folder: "/a::/b" tries /a, then ".", then /b.
      std::string candidate = dir.empty() ? std::string(".") : dir;
      candidate.append(1, '/').append(name);
      if (IsExecutable(candidate)) return candidate;
    }
    return {};
  }

  bool RunningAsRoot() override { return ::geteuid() == 0; }

  Result<std::unique_ptr<PipedProcess>> StartPiped(const std::string& program,
                                                   const std::vector<std::string>& args) override {
    return StartPipedProcess(program, args);
  }

 private:
  static constexpr std::size_t kMaxOutput = 1 << 20;

  static bool IsExecutable(const std::string& path) {
    struct stat st {};
    // Directories can pass the X_OK test too, hence the check for a regular file.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
  }
};

}  // namespace

std::unique_ptr<ProcessRunner> MakePosixProcessRunner() { return std::make_unique<PosixProcessRunner>(); }

}  // namespace corvane::platform
