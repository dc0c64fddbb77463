#include "platform/win32/piped_process.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/win32/child_process.h"
#include "platform/win32/text.h"

namespace corvane::platform {
namespace {

// Each pipe's buffer: a few messages' worth, so that writes rarely wait.
constexpr DWORD kPipeBuffer = 1 << 20;
// The reader stops taking more from the program while this much waits for Read.
constexpr std::size_t kMaxUnread = 8u << 20;
// How long a killed program may take to be gone.
constexpr DWORD kKillWait = 5000;

DWORD Millis(std::chrono::milliseconds ms) {
  return static_cast<DWORD>(std::clamp<long long>(ms.count(), 0, INFINITE - 1));
}

// Anonymous pipes block their reader, so a thread of its own reads the
// program's pipe into a buffer that Read waits on with a timeout.
class WindowsPipedProcess final : public PipedProcess {
 public:
  WindowsPipedProcess(Child child, Handle to_child, Handle from_child)
      : child_(std::move(child)), to_(std::move(to_child)), from_(std::move(from_child)) {
    reader_ = std::thread([this] { ReadLoop(); });
  }
  ~WindowsPipedProcess() override {
    Stop(std::chrono::milliseconds(0));
    {
      std::lock_guard<std::mutex> lock(mu_);
      closing_ = true;
    }
    changed_.notify_all();
    // The program and everything it started are gone: its pipe end is closed
    // and the reader's ReadFile returns.
    reader_.join();
  }

  Status Write(std::string_view data) override {
    std::lock_guard<std::mutex> lock(write_mu_);
    if (!to_) return MakeError("canal del navegador: cerrado");
    while (!data.empty()) {
      DWORD n = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), kPipeBuffer));
      if (!::WriteFile(to_.get(), data.data(), chunk, &n, nullptr)) {
        return LastWindowsError("canal del navegador");
      }
      data.remove_prefix(n);
    }
    return Status::Ok();
  }

  Result<std::string> Read(std::chrono::milliseconds timeout) override {
    std::unique_lock<std::mutex> lock(mu_);
    changed_.wait_for(lock, timeout, [this] { return !unread_.empty() || ended_; });
    if (unread_.empty() && ended_) return MakeError("el navegador cerró su canal");
    std::string out = std::move(unread_);
    unread_.clear();
    lock.unlock();
    changed_.notify_all();
    return out;
  }

  void Stop(std::chrono::milliseconds grace) override {
    // Closing our end asks a browser to quit as well; a write under way on
    // another thread keeps it open, and the kill follows all the same.
    if (write_mu_.try_lock()) {
      to_.reset();
      write_mu_.unlock();
    }
    if (!child_.job) return;
    ::WaitForSingleObject(child_.process.get(), Millis(grace));
    // Whatever it started goes with it.
    ::TerminateJobObject(child_.job.get(), 1);
    ::WaitForSingleObject(child_.process.get(), kKillWait);
    child_.job.reset();
  }

  long Id() const override { return static_cast<long>(::GetProcessId(child_.process.get())); }

 private:
  void ReadLoop() {
    char buf[65536];
    while (true) {
      {
        std::unique_lock<std::mutex> lock(mu_);
        changed_.wait(lock, [this] { return unread_.size() < kMaxUnread || closing_; });
        if (closing_) break;
      }
      DWORD n = 0;
      if (!::ReadFile(from_.get(), buf, sizeof buf, &n, nullptr)) break;
      std::lock_guard<std::mutex> lock(mu_);
      unread_.append(buf, n);
      changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mu_);
    ended_ = true;
    changed_.notify_all();
  }

  Child child_;
  std::mutex write_mu_;
  Handle to_;  // under write_mu_
  const Handle from_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::string unread_;
  bool ended_ = false;    // the program's end of its pipe is closed
  bool closing_ = false;  // we are going away: the reader stops
  std::thread reader_;
};

}  // namespace

Result<std::unique_ptr<PipedProcess>> StartPipedProcess(const std::string& program,
                                                        const std::vector<std::string>& args) {
  Result<ChildSpec> spec = ContainedSpec(program, args);
  if (!spec.ok()) return spec.error();
  const auto fail = [&program](const Error& e) { return CannotRun(program, e); };
  HANDLE raw[4] = {};
  // The program reads raw[0] as its descriptor 3 and we write raw[1]; it writes
  // raw[3] as its descriptor 4 and we read raw[2]. None is inheritable until
  // the child is started with exactly its two.
  if (!::CreatePipe(&raw[0], &raw[1], nullptr, kPipeBuffer)) return fail(LastWindowsError("CreatePipe"));
  Handle child_reads(raw[0]);
  Handle to_child(raw[1]);
  if (!::CreatePipe(&raw[2], &raw[3], nullptr, kPipeBuffer)) return fail(LastWindowsError("CreatePipe"));
  Handle from_child(raw[2]);
  Handle child_writes(raw[3]);
  spec.value().crt_fds = {child_reads.get(), child_writes.get()};
  Result<Child> child = StartChild(spec.value());
  if (!child.ok()) return child.error();
  // The program holds the only copies of its ends now: when it ends, our
  // reads see the end of its pipe and our writes fail.
  child_reads.reset();
  child_writes.reset();
  return std::unique_ptr<PipedProcess>(std::make_unique<WindowsPipedProcess>(
      std::move(child).value(), std::move(to_child), std::move(from_child)));
}

}  // namespace corvane::platform
