#include "platform/win32/instance_guard.h"

#include "platform/win32/text.h"
#include "platform/win32/windows_api.h"

namespace corvane::platform {
namespace {

class MutexGuard final : public InstanceGuard {
 public:
  explicit MutexGuard(std::string name) : name_(std::move(name)) {}

  // The handle is never closed: the mutex lives as long as a process holds it.
  bool AlreadyRunning() override {
    Result<std::wstring> name = Widen(name_);
    if (!name.ok()) return false;
    ::SetLastError(ERROR_SUCCESS);
    ::CreateMutexW(nullptr, FALSE, name.value().c_str());
    return ::GetLastError() == ERROR_ALREADY_EXISTS;
  }

 private:
  std::string name_;
};

}  // namespace

std::unique_ptr<InstanceGuard> MakeMutexGuard(const std::string& name) {
  return std::make_unique<MutexGuard>(name);
}

}  // namespace corvane::platform
