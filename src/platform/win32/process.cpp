/*
 * Runs a program until it ends or its deadline passes, and returns its exit code and output. Run
 * gives the child one pipe to write to and drains it on a second thread while the calling thread
 * waits for the process. It then ends the job, so that the drain can finish too.
 */
#include "platform/win32/process.h"

#include <thread>

#include "platform/win32/child_process.h"
#include "platform/win32/piped_process.h"
#include "platform/win32/text.h"

namespace corvane::platform {
namespace {

constexpr std::size_t kMaxOutput = 1 << 20;

// Reads a pipe until every writer has closed it, keeping the first kMaxOutput bytes.
void Drain(HANDLE pipe, std::string* out) {
  char buf[4096];
  DWORD n = 0;
  while (::ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) {
    // The size is checked before the append, so the last chunk is kept whole and may pass the
    // limit by up to 4095 bytes. Past it the loop still reads, because a full pipe would block the
    // child.
    if (out->size() < kMaxOutput) out->append(buf, n);
  }
}

// INFINITE would wait forever, so longer deadlines stop one below it; a negative one becomes 0,
// which only polls.
DWORD WaitMillis(std::chrono::milliseconds deadline) {
  if (deadline.count() >= static_cast<long long>(INFINITE)) return INFINITE - 1;
  return deadline.count() < 0 ? 0 : static_cast<DWORD>(deadline.count());
}

class WindowsProcessRunner final : public ProcessRunner {
 public:
  Result<ProcessOutcome> Run(const std::string& program, const std::vector<std::string>& args,
                             std::chrono::milliseconds deadline) override {
    Result<ChildSpec> contained = ContainedSpec(program, args);
    if (!contained.ok()) return contained.error();
    ChildSpec& spec = contained.value();

    HANDLE read_raw = nullptr;
    HANDLE write_raw = nullptr;
    if (!::CreatePipe(&read_raw, &write_raw, nullptr, 0)) return LastWindowsError("CreatePipe");
    Handle read_end(read_raw);
    Handle write_end(write_raw);
    spec.output = write_end.get();
    Result<Child> child = StartChild(spec);
    // A writer kept open here would leave the reader waiting for an end that never comes.
    write_end.reset();  // the child holds the only writer now
    if (!child.ok()) return child.error();

    ProcessOutcome out;
    std::thread reader(Drain, read_end.get(), &out.output);
    const DWORD waited = ::WaitForSingleObject(child.value().process.get(), WaitMillis(deadline));
    out.timed_out = waited != WAIT_OBJECT_0;
    DWORD code = 0;
    if (!out.timed_out && ::GetExitCodeProcess(child.value().process.get(), &code)) {
      out.exit_code = static_cast<int>(code);
    } else {
      out.exit_code = -1;
    }
    // The program and whatever it left running end here, which closes the
    // last writers of the pipe and lets the reader finish.
    ::TerminateJobObject(child.value().job.get(), 1);
    reader.join();
    return out;
  }

  std::string FindInPath(const std::string& name) override {
    Result<std::wstring> wname = Widen(name);
    if (!wname.ok()) return {};
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = ::SearchPathW(nullptr, wname.value().c_str(), L".exe", static_cast<DWORD>(buf.size()),
                                    buf.data(), nullptr);
      if (n == 0) return {};
      // On success n leaves out the terminator; when the buffer is too small it is the size
      // needed, terminator included. A path of 300 characters first gives 301, then 300 in a
      // buffer of 301.
      if (n < buf.size()) return Narrow(std::wstring_view(buf.data(), n));
      buf.resize(n);
    }
  }

  bool RunningAsRoot() override { return false; }

  Result<std::unique_ptr<PipedProcess>> StartPiped(const std::string& program,
                                                   const std::vector<std::string>& args) override {
    return StartPipedProcess(program, args);
  }
};

}  // namespace

std::unique_ptr<ProcessRunner> MakeWindowsProcessRunner() { return std::make_unique<WindowsProcessRunner>(); }

}  // namespace corvane::platform
