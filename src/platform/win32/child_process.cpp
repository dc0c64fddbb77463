/*
 * Starts a Windows program with a chosen set of inherited handles and, on request, inside a job
 * that ends with its handle. ContainedSpec converts UTF-8 input into a spec; StartChild turns a
 * spec into startup information, an inheritance list and a command line, then creates the process.
 * The structures handed to Windows point into locals of StartChild, which must stay alive and
 * unmoved until CreateProcessW returns. Failures go through CannotRun, so each names the program.
 */
#include "platform/win32/child_process.h"

#include <cstring>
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
    // Called without a buffer, the function fails as expected and only sets size to the bytes one
    // attribute needs, so its result is not checked.
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_ = std::make_unique<char[]>(size);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) return false;
    // Set before the update, so that the destructor frees the list even when the update fails.
    ready_ = true;
    // The attribute keeps a pointer to the array, not a copy. handles_ must therefore not change
    // or go before the process has been created.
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

// Read and written: the standard input and, without an output, the output too.
Handle NullDevice() {
  // TRUE makes the handle inheritable from the moment it is opened.
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  return Handle(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                              OPEN_EXISTING, 0, nullptr));
}

// The C runtime's flags of an inherited descriptor.
constexpr unsigned char kFdOpen = 0x01;
constexpr unsigned char kFdPipe = 0x08;
constexpr unsigned char kFdDevice = 0x40;

// The block through which a parent hands its C runtime descriptors to a child
// (STARTUPINFO's cbReserved2 and lpReserved2), as the C runtime's own spawn
// and Node's child processes fill it: the descriptor count as an int, one flag
// byte per descriptor, then one HANDLE per descriptor, unaligned. The child's
// C runtime opens descriptor i on handles[i]; Chromium reads its pipe's
// handles from descriptors 3 and 4.
std::string CrtFdBlock(HANDLE null_device, HANDLE output, const std::vector<HANDLE>& pipes) {
  std::vector<HANDLE> handles = {null_device, output, output};
  std::vector<unsigned char> flags(3, kFdOpen | kFdDevice);
  // The flags must match the handle's kind: a given output is marked as a pipe, the null device as
  // a device.
  if (output != null_device) flags[1] = flags[2] = kFdOpen | kFdPipe;
  for (HANDLE h : pipes) {
    handles.push_back(h);
    flags.push_back(kFdOpen | kFdPipe);
  }
  const int count = static_cast<int>(handles.size());
  // With two pipes there are 5 descriptors; in a 64-bit build that makes 4 + 5 * (1 + 8) = 49
  // bytes. The handles then start at offset 9, which is not aligned for a HANDLE, hence memcpy
  // instead of a cast.
  std::string block(sizeof(int) + handles.size() * (1 + sizeof(HANDLE)), '\0');
  std::memcpy(block.data(), &count, sizeof(int));
  std::memcpy(block.data() + sizeof(int), flags.data(), flags.size());
  std::memcpy(block.data() + sizeof(int) + flags.size(), handles.data(), handles.size() * sizeof(HANDLE));
  return block;
}

Result<Handle> KillOnCloseJob() {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return LastWindowsError("CreateJobObject");
  // The limit is set while the job is still empty, so it already holds for the first process put
  // in.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
    return LastWindowsError("SetInformationJobObject");
  }
  return job;
}

}  // namespace

Error CannotRun(const std::string& program, const Error& cause) {
  return MakeError("no se pudo ejecutar " + program + ": " + cause.message);
}

Result<ChildSpec> ContainedSpec(const std::string& program, const std::vector<std::string>& args) {
  const auto fail = [&program](const Error& e) { return CannotRun(program, e); };
  ChildSpec spec;
  spec.contained = true;
  Result<std::wstring> wprogram = Widen(program);
  if (!wprogram.ok()) return fail(wprogram.error());
  spec.program = wprogram.value();
  for (const std::string& a : args) {
    Result<std::wstring> w = Widen(a);
    if (!w.ok()) return fail(w.error());
    spec.args.push_back(w.value());
  }
  return spec;
}

Result<Child> StartChild(const ChildSpec& spec) {
  const std::string shown = Narrow(spec.program);
  const auto fail = [&shown](const Error& e) { return CannotRun(shown, e); };

  Handle null_device;
  // A copy, since the standard streams and descriptors are added to the caller's handles below.
  std::vector<HANDLE> inherited = spec.inherit;
  std::string fd_block;
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof(si);
  if (spec.output != nullptr || !spec.crt_fds.empty()) {
    // Opened even when there is an output, because standard input needs it in either case.
    null_device = NullDevice();
    if (!null_device) return fail(LastWindowsError("NUL"));
    const HANDLE output = spec.output != nullptr ? spec.output : null_device.get();
    si.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = null_device.get();
    si.StartupInfo.hStdOutput = output;
    si.StartupInfo.hStdError = output;
    inherited.push_back(null_device.get());
    // Without an output this is the null device, which is already in the list.
    if (output != null_device.get()) inherited.push_back(output);
  }
  if (!spec.crt_fds.empty()) {
    fd_block = CrtFdBlock(null_device.get(), si.StartupInfo.hStdOutput, spec.crt_fds);
    si.StartupInfo.cbReserved2 = static_cast<WORD>(fd_block.size());
    // Points into fd_block, so the string must not be changed from here until the process exists.
    si.StartupInfo.lpReserved2 = reinterpret_cast<BYTE*>(fd_block.data());
    inherited.insert(inherited.end(), spec.crt_fds.begin(), spec.crt_fds.end());
  }
  // A handle in the attribute list must also be inheritable itself, or CreateProcessW refuses the
  // list.
  for (HANDLE h : inherited) {
    if (!::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
      return fail(LastWindowsError("SetHandleInformation"));
    }
  }
  HandleList only(inherited);
  DWORD flags = CREATE_UNICODE_ENVIRONMENT;
  // With nothing to inherit there is no list, and CreateProcessW is told below to inherit no
  // handles.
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

  // CreateProcessW may write into the command line, so it gets a string of its own that can be
  // changed.
  std::wstring line = CommandLine(spec.program, spec.args);
  // A null application name makes Windows take the first word of the line and search for it, PATH
  // included. A name with a slash or backslash is passed as it is, without that search.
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
      // The error is read first, because TerminateProcess may change the last error. The child is
      // still suspended and has run none of its code, so it leaves no children behind.
      Error e = LastWindowsError("AssignProcessToJobObject");
      ::TerminateProcess(pi.hProcess, 1);
      return fail(e);
    }
    ::ResumeThread(pi.hThread);
  }
  return child;
}

}  // namespace corvane::platform
