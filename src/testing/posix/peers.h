// Real peers for integration tests on Linux: the printer emulator binary and
// a private CUPS scheduler, both started and stopped by the test itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "util/result.h"

namespace corvane::testing {

// A path below the source tree or the build tree.
std::string SourcePath(const std::string& relative);
std::string BuildPath(const std::string& relative);

// Waits up to timeout_ms until the file holds at least size bytes (peers
// write in the background); returns its content then.
std::string WaitForFileSize(const std::string& path, std::size_t size, int timeout_ms = 10000);

// Runs argv to its end; returns its exit status and its output, standard
// output and standard error together.
struct CommandOutcome {
  int exit_code = -1;
  std::string output;
};
CommandOutcome RunCommand(const std::vector<std::string>& argv);

// A child process whose standard output is a pipe; stopped by its PID with
// SIGTERM (then SIGKILL) when the object goes.
class Child {
 public:
  Child() = default;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  Status Start(const std::vector<std::string>& argv);
  // Reads one line of the child's output, waiting up to timeout_ms.
  Result<std::string> ReadLine(int timeout_ms);
  void Stop();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffered_;
};

// build/corvane-printer-emulator with the given options, on port 0 unless
// they say otherwise.
class EmulatorProcess {
 public:
  Status Start(const std::vector<std::string>& options);
  int port() const { return port_; }
  void Stop() { child_.Stop(); }

 private:
  Child child_;
  int port_ = 0;
};

// scripts/private-cupsd in a folder, stopped when the object goes.
class PrivateCupsd {
 public:
  ~PrivateCupsd();
  Status Start(const std::string& dir);
  // The socket clients reach it by.
  std::string socket() const;
  // Points this process's CUPS clients at it: CUPS_SERVER, and CUPS_SERVERROOT
  // so that the machine's client settings stay out; clears PRINTER and LPDEST.
  void Export() const;
  Status AddQueue(const std::string& name, const std::string& device_uri);
  Status SetDefault(const std::string& name);
  Status SetReasons(const std::string& name, const std::string& reasons);
  // Cancels every job and stops the scheduler by its PID.
  void Stop();
  // Runs a CUPS command line tool against this scheduler.
  CommandOutcome Tool(const std::vector<std::string>& argv);

 private:
  Status Script(const std::vector<std::string>& args);
  std::string dir_;
};

}  // namespace corvane::testing
