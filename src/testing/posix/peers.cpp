/*
 * Runs the programs that tests talk to as child processes connected by a pipe. RunCommand reads a
 * program's output to the end and collects its exit code, while Child keeps one running and hands
 * out its output line by line. EmulatorProcess starts a Child and learns the port from its first
 * line. PrivateCupsd runs a script for each action and remembers only the folder, which is empty
 * while there is no server to stop. Child and PrivateCupsd stop what they started when destroyed.
 */
#include "testing/posix/peers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/fake_platform.h"

// Passed to each child, so variables set by PrivateCupsd::Export reach programs started
// afterwards.
extern char** environ;

namespace corvane::testing {
namespace {

std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> v;
  // The pointers borrow from args, which must outlive the result and stay unchanged. The null
  // added below ends the list for the spawn call.
  for (const std::string& a : args) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

// Starts argv with standard output (and standard error, with_errors) on a
// new pipe; returns the PID and the pipe's read end.
Result<std::pair<pid_t, int>> Spawn(const std::vector<std::string>& argv, bool with_errors) {
  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of this and other children; a stray write
  // end would delay end of file. The dup2 copies made below do not carry the flag, so the child's
  // output stays open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return MakeError(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  if (with_errors) posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  pid_t pid = -1;
  std::vector<char*> args = Argv(argv);
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // Once the child is started, the parent's write end is closed as well; while it stayed open,
  // read would never report end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) {
    ::close(fds[0]);
    return MakeError(argv[0] + ": " + std::strerror(rc));
  }
  return std::make_pair(pid, fds[0]);
}

}  // namespace

std::string SourcePath(const std::string& relative) {
  std::string p = CORVANE_SOURCE_DIR;
  p += '/';
  p += relative;
  return p;
}

std::string BuildPath(const std::string& relative) {
  std::string p = CORVANE_BUILD_DIR;
  p += '/';
  p += relative;
  return p;
}

std::string WaitForFileSize(const std::string& path, std::size_t size, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string got = ReadFileOrEmpty(path);
  while (got.size() < size && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    got = ReadFileOrEmpty(path);
  }
  // On a timeout this is whatever was there, perhaps nothing, so the caller must check the size.
  return got;
}

CommandOutcome RunCommand(const std::vector<std::string>& argv) {
  CommandOutcome outcome;
  Result<std::pair<pid_t, int>> child = Spawn(argv, true);
  if (!child.ok()) {
    outcome.output = child.error().message;
    return outcome;
  }
  auto [pid, fd] = child.value();
  char buf[4096];
  ssize_t n;
  // The output is drained before waiting, because a child blocked on a full pipe would never exit.
  // End of file comes when the last holder of the write end closes it, which can be a process the
  // child left behind.
  while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) outcome.output.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program that calls exit(3) gives 3; one ended by a signal gives -1.
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

Child::~Child() { Stop(); }

Status Child::Start(const std::vector<std::string>& argv) {
  // Standard error is not captured, so it cannot mix with the lines ReadLine returns.
  Result<std::pair<pid_t, int>> child = Spawn(argv, false);
  if (!child.ok()) return child.error();
  pid_ = child->first;
  out_ = child->second;
  return Status::Ok();
}

Result<std::string> Child::ReadLine(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // One read can bring several lines: after "a\nb\n" this call returns "a", and the next returns
  // "b" from the buffer without touching the pipe.
  while (buffered_.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return MakeError("no line in time");
    pollfd p{out_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check, which decides whether to
    // give up.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return MakeError("the child closed its output");
    buffered_.append(buf, static_cast<std::size_t>(n));
  }
  const std::size_t nl = buffered_.find('\n');
  std::string line = buffered_.substr(0, nl);
  buffered_.erase(0, nl + 1);
  return line;
}

void Child::Stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    // waitpid returns 0 while the child runs, so it gets about 2 seconds, 100 rounds of 20 ms, to
    // obey SIGTERM. The last round kills it and waits without a limit, so no zombie remains.
    for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (i == 99) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
    // Clearing the pid and the descriptor lets Stop run again, as the destructor does, without
    // signalling a reused pid.
    pid_ = -1;
  }
  if (out_ >= 0) ::close(out_);
  out_ = -1;
}

Status EmulatorProcess::Start(const std::vector<std::string>& options) {
  std::vector<std::string> argv = {BuildPath("corvane-printer-emulator")};
  argv.insert(argv.end(), options.begin(), options.end());
  Status s = child_.Start(argv);
  if (!s.ok()) return s;
  // Waiting for this line also waits until the emulator has got as far as printing its port.
  Result<std::string> line = child_.ReadLine(5000);
  if (!line.ok()) return line.error();
  // atoi gives 0 for text that is not a number, which the next check turns into an error.
  port_ = std::atoi(line->c_str());
  if (port_ <= 0) return MakeError("no port from the emulator: " + line.value());
  return Status::Ok();
}

PrivateCupsd::~PrivateCupsd() { Stop(); }

Status PrivateCupsd::Start(const std::string& dir) {
  CommandOutcome r = RunCommand({SourcePath("scripts/private-cupsd"), "start", dir});
  if (r.exit_code != 0) return MakeError("private-cupsd start failed: " + r.output);
  // Set only after success, so Stop does nothing after a failed first start.
  dir_ = dir;
  return Status::Ok();
}

std::string PrivateCupsd::socket() const {
  std::string s = dir_;
  s += "/cups.sock";
  return s;
}

void PrivateCupsd::Export() const {
  ::unsetenv("PRINTER");
  ::unsetenv("LPDEST");
  // The variables belong to the whole process, so call this before other threads read the
  // environment.
  std::string root = dir_;
  root += "/etc";
  ::setenv("CUPS_SERVER", socket().c_str(), 1);
  ::setenv("CUPS_SERVERROOT", root.c_str(), 1);
}

Status PrivateCupsd::Script(const std::vector<std::string>& args) {
  // The folder goes between the action and its arguments: {"default", "lab"} runs the script with
  // default, dir_, lab. args must hold at least the action.
  std::vector<std::string> argv = {SourcePath("scripts/private-cupsd"), args[0], dir_};
  argv.insert(argv.end(), args.begin() + 1, args.end());
  CommandOutcome r = RunCommand(argv);
  if (r.exit_code != 0) return MakeError("private-cupsd " + args[0] + " failed: " + r.output);
  return Status::Ok();
}

Status PrivateCupsd::AddQueue(const std::string& name, const std::string& device_uri) {
  return Script({"queue", name, device_uri});
}

Status PrivateCupsd::SetDefault(const std::string& name) { return Script({"default", name}); }

Status PrivateCupsd::SetReasons(const std::string& name, const std::string& reasons) {
  return Script({"reasons", name, reasons});
}

// Nothing here selects the private server; the tool finds it through the variables set by Export.
CommandOutcome PrivateCupsd::Tool(const std::vector<std::string>& argv) { return RunCommand(argv); }

void PrivateCupsd::Stop() {
  if (dir_.empty()) return;
  (void)Script({"stop"});
  // The script's result is ignored and the folder forgotten, so a stop is tried once.
  dir_.clear();
}

}  // namespace corvane::testing
