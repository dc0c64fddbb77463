#include "platform/win32/shell.h"

#include "platform/win32/child_process.h"
#include "platform/win32/text.h"

namespace corvane::platform {
namespace {

class ExplorerShell final : public Shell {
 public:
  // explorer.exe is looked up by Windows itself; it is not waited for.
  void OpenFolder(const std::string& path) override {
    Result<std::wstring> folder = Widen(path);
    if (!folder.ok()) return;
    ChildSpec spec;
    spec.program = L"explorer.exe";
    spec.args = {folder.value()};
    (void)StartChild(spec);
  }
};

}  // namespace

std::unique_ptr<Shell> MakeExplorerShell() { return std::make_unique<ExplorerShell>(); }

}  // namespace corvane::platform
