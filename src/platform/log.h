// The agent's log: agent.log in the data folder, or standard error.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace corvane::platform {

class Logger {
 public:
  Logger() = default;
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Appends to the file at path from now on (created with mode 0644). Returns
  // false, and keeps writing to standard error, when it cannot be opened.
  bool OpenFile(Env& env, const std::string& path);

  // Writes one line: the local date and time to the second, a space, the text.
  void Line(std::string_view text);
  // Writes a line Line wrote to the file to standard error as well.
  void ToErrorStream(std::string_view text);

 private:
  std::mutex mu_;
  std::unique_ptr<AppendFile> file_;
};

// A value from outside (a web page, a printer) made safe for one log line:
// control characters are escaped and the text is cut after max_chars
// characters, with a mark saying so.
std::string LogSafe(std::string_view value, std::size_t max_chars = 200);

}  // namespace corvane::platform
