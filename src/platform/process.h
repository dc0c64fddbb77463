// Running another program.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "util/result.h"

namespace corvane::platform {

struct ProcessOutcome {
  int exit_code = 0;        // the program's exit status when it ended by itself
  bool timed_out = false;   // the deadline passed and the program was killed
  std::string output;       // standard output and standard error together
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
};

}  // namespace corvane::platform
