#include "platform/win32/dialogs.h"

#include "platform/win32/text.h"
#include "platform/win32/windows_api.h"

namespace corvane::platform {
namespace {

// MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL | MB_TOPMOST
constexpr UINT kQuestionStyle = 0x41024;
// MB_OK | MB_ICONINFORMATION | MB_TOPMOST
constexpr UINT kInfoStyle = 0x40040;

// Shows one box on the calling thread and returns its answer; 0 when the texts
// cannot be converted or the box cannot be shown.
int Show(const std::string& title, const std::string& message, UINT style) {
  Result<std::wstring> caption = Widen(title);
  Result<std::wstring> text = Widen(message);
  if (!caption.ok() || !text.ok()) return 0;
  return ::MessageBoxW(nullptr, text.value().c_str(), caption.value().c_str(), style);
}

class MessageBoxDialogs final : public Dialogs {
 public:
  Answer AskYesNo(const std::string& title, const std::string& message) override {
    switch (Show(title, message, kQuestionStyle)) {
      case IDYES:
        return Answer::kYes;
      case IDNO:
        return Answer::kNo;
      default:
        return Answer::kNotShown;  // no box: 0, as MessageBoxW fails
    }
  }
  void Info(const std::string& title, const std::string& message) override {
    Show(title, message, kInfoStyle);
  }
  void Print(const std::string& title, const std::string& text) override { Show(title, text, kInfoStyle); }
};

}  // namespace

std::unique_ptr<Dialogs> MakeMessageBoxDialogs() { return std::make_unique<MessageBoxDialogs>(); }

}  // namespace corvane::platform
