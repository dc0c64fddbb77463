#include "platform/win32/child_process.h"

#include <memory>

#include "platform/win32/command_line.h"
#include "platform/win32/text.h"

namespace corvane::platform {
namespace {

// The attribute list that limits inheritance to the given handles.
class HandleList {
 public:
  explicit HandleList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
  ~HandleList() {
    if (ready_) ::DeleteProcThreadAttributeList(list());
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;

  bool Init() {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_ = std::make_unique<char[]>(size);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) return false;
    ready_ = true;
    return ::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
  }

 private:
  std::vector<HANDLE> handles_;
  std::unique_ptr<char[]> storage_;
  bool ready_ = false;
};

Handle NullDevice() {
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  return Handle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                              nullptr));
}

Result<Handle> KillOnCloseJob() {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return LastWindowsError("CreateJobObject");
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
    return LastWindowsError("SetInformationJobObject");
  }
  return job;
}

}  // namespace

Result<Child> StartChild(const ChildSpec& spec) {
  const std::string shown = Narrow(spec.program);
  const auto fail = [&shown](const Error& e) {
    return MakeError("no se pudo ejecutar " + shown + ": " + e.message);
  };

  Handle null_in;
  std::vector<HANDLE> inherited = spec.inherit;
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof(si);
  if (spec.output != nullptr) {
    null_in = NullDevice();
    if (!null_in) return fail(LastWindowsError("NUL"));
    si.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = null_in.get();
    si.StartupInfo.hStdOutput = spec.output;
    si.StartupInfo.hStdError = spec.output;
    inherited.push_back(null_in.get());
    inherited.push_back(spec.output);
  }
  for (HANDLE h : inherited) {
    if (!::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
      return fail(LastWindowsError("SetHandleInformation"));
    }
  }
  HandleList only(inherited);
  DWORD flags = CREATE_UNICODE_ENVIRONMENT;
  if (!inherited.empty()) {
    if (!only.Init()) return fail(LastWindowsError("UpdateProcThreadAttribute"));
    si.lpAttributeList = only.list();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }

  Child child;
  if (spec.contained) {
    Result<Handle> job = KillOnCloseJob();
    if (!job.ok()) return fail(job.error());
    child.job = std::move(job.value());
    si.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
    // Suspended until it is in the job, so that nothing it starts escapes.
    flags |= CREATE_NO_WINDOW | CREATE_SUSPENDED;
  }

  std::wstring line = CommandLine(spec.program, spec.args);
  const bool bare_name = spec.program.find_first_of(L"\\/") == std::wstring::npos;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(bare_name ? nullptr : spec.program.c_str(), line.data(), nullptr, nullptr,
                        inherited.empty() ? FALSE : TRUE, flags, nullptr, nullptr, &si.StartupInfo, &pi)) {
    return fail(LastWindowsError("CreateProcess"));
  }
  child.process = Handle(pi.hProcess);
  Handle thread(pi.hThread);
  if (spec.contained) {
    if (!::AssignProcessToJobObject(child.job.get(), pi.hProcess)) {
      Error e = LastWindowsError("AssignProcessToJobObject");
      ::TerminateProcess(pi.hProcess, 1);
      return fail(e);
    }
    ::ResumeThread(pi.hThread);
  }
  return child;
}

}  // namespace corvane::platform
