#include "platform/posix/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/fd.h"

extern char** environ;

namespace corvane::platform {
namespace {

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

}  // namespace

Result<pid_t> StartChild(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::pair<int, int>>& fds) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return MakeError(std::string("pipe: ") + std::strerror(errno));
  Fd report_read(report[0]);
  Fd report_write(report[1]);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  ChildSetup setup;
  setup.program = program.c_str();
  setup.argv = argv.data();
  setup.fds = fds;
  setup.parent = ::getpid();
  setup.report_fd = report_write.get();

  const pid_t pid = ::fork();
  if (pid < 0) return MakeError("no se pudo ejecutar " + program + ": " + std::strerror(errno));
  if (pid == 0) ExecChild(setup);
  // Set on both sides, so that a kill of the group never misses it.
  ::setpgid(pid, pid);
  report_write.reset();
  if (const int err = ExecError(report_read.get()); err != 0) {
    int ignored = 0;
    ::waitpid(pid, &ignored, 0);
    return MakeError("no se pudo ejecutar " + program + ": " + std::strerror(err));
  }
  return pid;
}

}  // namespace corvane::platform
