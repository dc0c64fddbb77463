// A pseudo-terminal pair standing for a serial printer: the agent opens the
// slave's path as its port, the test reads and answers on the master.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace corvane::testing {

class PseudoTerminal {
 public:
  PseudoTerminal();  // aborts the test program when the system has none
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& path() const { return path_; }
  // What the port's side wrote, until want bytes came or timeout passed.
  std::string Read(std::size_t want, std::chrono::milliseconds timeout);
  // Sends bytes to the port's side, as the printer does.
  void Write(std::string_view bytes);
  // Closes the master: the port's side sees its line hang up, and the path
  // goes once nobody holds the slave.
  void Unplug();

 private:
  int master_ = -1;
  std::string path_;
};

}  // namespace corvane::testing
