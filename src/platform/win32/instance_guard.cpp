#include "platform/win32/instance_guard.h"

#include <thread>

#include "platform/win32/handle.h"
#include "platform/win32/text.h"
#include "platform/win32/windows_api.h"

namespace corvane::platform {
namespace {

// A named mutex, held as long as the process lives; another start's knock
// sets a named event beside it, which the holder waits on.
class MutexGuard final : public InstanceGuard {
 public:
  explicit MutexGuard(std::string name) : name_(std::move(name)) {}
  ~MutexGuard() override {
    if (stop_) ::SetEvent(stop_.get());
    if (listener_.joinable()) listener_.join();
  }

  bool AlreadyRunning() override {
    Result<std::wstring> name = Widen(name_);
    if (!name.ok()) return false;
    ::SetLastError(ERROR_SUCCESS);
    mutex_ = Handle(::CreateMutexW(nullptr, FALSE, name.value().c_str()));
    return ::GetLastError() == ERROR_ALREADY_EXISTS;
  }

  void Knock() override {
    Result<std::wstring> name = Widen(KnockName());
    if (!name.ok()) return;
    Handle knock(::OpenEventW(EVENT_MODIFY_STATE, FALSE, name.value().c_str()));
    if (knock) ::SetEvent(knock.get());
  }

  void ListenForKnocks(std::function<void()> on_knock) override {
    Result<std::wstring> name = Widen(KnockName());
    if (!name.ok() || listener_.joinable()) return;
    // Auto-reset: knocks that come faster than they are handled count as one.
    knock_ = Handle(::CreateEventW(nullptr, FALSE, FALSE, name.value().c_str()));
    stop_ = Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!knock_ || !stop_) return;
    listener_ = std::thread([this, on_knock = std::move(on_knock)] {
      const HANDLE events[] = {knock_.get(), stop_.get()};
      while (::WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0) on_knock();
    });
  }

 private:
  std::string KnockName() const { return name_ + "-Knock"; }

  std::string name_;
  Handle mutex_;
  Handle knock_, stop_;
  std::thread listener_;
};

}  // namespace

std::unique_ptr<InstanceGuard> MakeMutexGuard(const std::string& name) {
  return std::make_unique<MutexGuard>(name);
}

}  // namespace corvane::platform
