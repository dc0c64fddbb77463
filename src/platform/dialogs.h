// Message boxes. Each call blocks only its caller; several may be open at once.
#pragma once

#include <string>

namespace corvane::platform {

// What a yes/no question got: an answer, or none because no box could be
// shown (no display, no session to show it in).
enum class Answer { kYes, kNo, kNotShown };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows a top-most yes/no question and waits for the answer.
  virtual Answer AskYesNo(const std::string& title, const std::string& message) = 0;
  // Shows a top-most information box and waits until it is closed; a box that
  // cannot be shown is ignored.
  virtual void Info(const std::string& title, const std::string& message) = 0;
  // Shows what the command line asked for (the usage, the version): on
  // standard output where programs have one (Linux), else in an information
  // box (Windows, whose agent has no console).
  virtual void Print(const std::string& title, const std::string& text) = 0;
};

}  // namespace corvane::platform
