// Running another program.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace corvane::platform {

struct ProcessOutcome {
  int exit_code = 0;       // the program's exit status when it ended by itself
  bool timed_out = false;  // the deadline passed and the program was killed
  std::string output;      // standard output and standard error together
};

// A long-running program that exchanges messages with us over a pair of pipes
// of its own besides its standard streams: it reads what Write sends on its
// descriptor 3 and what it writes on its descriptor 4 comes back through Read
// (a Chromium-family browser started with --remote-debugging-pipe). On Windows
// the same two pipes are the inherited handles the browser looks for.
// Write and Read may be called from different threads; each from one at a time.
class PipedProcess {
 public:
  virtual ~PipedProcess() = default;  // kills the program when it still runs
  // Sends all of data. Fails when the program has closed its end or ended.
  virtual Status Write(std::string_view data) = 0;
  // Waits at most timeout for output and returns what arrived: empty when
  // nothing did. Fails once the program has closed its end (it ended or died).
  virtual Result<std::string> Read(std::chrono::milliseconds timeout) = 0;
  // Waits at most timeout for the program to end by itself, then kills it and
  // everything it started. Returns at once when it has already ended.
  virtual void Stop(std::chrono::milliseconds grace) = 0;
  // The program's process id, for figures such as its memory.
  virtual long Id() const = 0;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs program with args (no shell), its window hidden, until it ends or the
  // deadline passes; then it and every process it started are killed. Fails
  // only when the program cannot be started.
  virtual Result<ProcessOutcome> Run(const std::string& program, const std::vector<std::string>& args,
                                     std::chrono::milliseconds deadline) = 0;
  // Finds an executable by name in PATH; empty when there is none.
  virtual std::string FindInPath(const std::string& name) = 0;
  // Returns true when this process runs as the superuser (root on Linux), where
  // sandboxing programs such as Chromium refuse to start unless told otherwise.
  // Always false on Windows.
  virtual bool RunningAsRoot() = 0;
  // Starts program with args (no shell), its window hidden, its standard
  // streams on the null device and its message pipes as PipedProcess says.
  // Fails when the program cannot be started.
  virtual Result<std::unique_ptr<PipedProcess>> StartPiped(const std::string& program,
                                                           const std::vector<std::string>& args) = 0;
};

}  // namespace corvane::platform
