/*
 * Shows message boxes by running zenity as a child process and turns the way it ended into an
 * Answer. Questions and notices share one path: find the program, run it, then judge exit status
 * and output together. Plain text skips zenity and goes to standard output.
 */
#include "platform/posix/dialogs.h"

#include <cstdio>

namespace corvane::platform {

// For example, status 1 with "cannot open display" in the output gives kNotShown, 1 with any other
// output kNo, and 5 kNotShown.
Answer ZenityAnswer(int exit_code, const std::string& output) {
  switch (exit_code) {
    case 0:
      return Answer::kYes;
    case 1:
      // What zenity says, and how it ends, when GTK finds no display: as No.
      return output.find("cannot open display") != std::string::npos ? Answer::kNotShown : Answer::kNo;
    default:
      return Answer::kNotShown;
  }
}

namespace {

class ZenityDialogs final : public Dialogs {
 public:
  explicit ZenityDialogs(ProcessRunner& runner) : runner_(runner) {}

  Answer AskYesNo(const std::string& title, const std::string& message) override {
    return Show("--question", title, message);
  }

  void Info(const std::string& title, const std::string& message) override {
    (void)Show("--info", title, message);
  }

  void Print(const std::string&, const std::string& text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    // Without the flush, text sent to a pipe or a file would sit in stdio's buffer.
    std::fflush(stdout);
  }

 private:
  Answer Show(const char* kind, const std::string& title, const std::string& message) {
    const std::string zenity = runner_.FindInPath("zenity");
    if (zenity.empty()) return Answer::kNotShown;
    // --no-markup: the text is shown literally (origins may hold < and &).
    Result<ProcessOutcome> r = runner_.Run(zenity, {kind, "--no-markup", "--title", title, "--text", message},
                                           std::chrono::milliseconds::max());
    if (!r.ok() || r->timed_out) return Answer::kNotShown;
    return ZenityAnswer(r->exit_code, r->output);
  }

  // Not owned: the runner must outlive the dialogs.
  ProcessRunner& runner_;
};

}  // namespace

std::unique_ptr<Dialogs> MakeZenityDialogs(ProcessRunner& runner) {
  return std::make_unique<ZenityDialogs>(runner);
}

}  // namespace corvane::platform
