#include "platform/posix/dialogs.h"

#include <cstdio>

namespace corvane::platform {
namespace {

class ZenityDialogs final : public Dialogs {
 public:
  explicit ZenityDialogs(ProcessRunner& runner) : runner_(runner) {}

  bool AskYesNo(const std::string& title, const std::string& message) override {
    return Show("--question", title, message);
  }

  void Info(const std::string& title, const std::string& message) override { Show("--info", title, message); }

  void Print(const std::string&, const std::string& text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  bool Show(const char* kind, const std::string& title, const std::string& message) {
    const std::string zenity = runner_.FindInPath("zenity");
    if (zenity.empty()) return false;
    // --no-markup: the text is shown literally (origins may hold < and &).
    Result<ProcessOutcome> r = runner_.Run(zenity, {kind, "--no-markup", "--title", title, "--text", message},
                                           std::chrono::milliseconds::max());
    return r.ok() && !r->timed_out && r->exit_code == 0;
  }

  ProcessRunner& runner_;
};

}  // namespace

std::unique_ptr<Dialogs> MakeZenityDialogs(ProcessRunner& runner) {
  return std::make_unique<ZenityDialogs>(runner);
}

}  // namespace corvane::platform
