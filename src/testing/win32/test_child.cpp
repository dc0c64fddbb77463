// A program the Windows layer's tests start. The first argument says what it does:
//   args FILE ARG...     writes each following argument, as the C runtime split
//                        the command line, to FILE in UTF-8, each ended by a NUL
//   echo TEXT CODE       writes TEXT to standard output and "err" to standard
//                        error, then exits with CODE
//   write FILE TEXT      writes TEXT to FILE and exits 0
//   hang                 sleeps forever
//   spawn-hang FILE      starts "hang" as its own child, writes that child's
//                        process id to FILE, then sleeps forever
//   handle N NAME        exits 1 when the handle with value N is open here and
//                        names a file whose path ends in NAME, else 0
//   guard NAME           exits 1, after knocking, when the instance guard NAME is
//                        held by another process, else 0
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/win32/child_process.h"
#include "platform/win32/environment.h"
#include "platform/win32/instance_guard.h"
#include "platform/win32/text.h"
#include "testing/win32/handle_probe.h"

using corvane::Result;
using namespace corvane::platform;

namespace {

int Args(int argc, wchar_t** argv) {
  std::ofstream out(argv[2], std::ios::binary);
  for (int i = 3; i < argc; ++i) out << Narrow(argv[i]) << '\0';
  return out ? 0 : 3;
}

int Guard(const wchar_t* name) {
  auto guard = MakeMutexGuard(Narrow(name));
  if (!guard->AlreadyRunning()) return 0;
  guard->Knock();
  return 1;
}

int SpawnHang(const wchar_t* pid_file) {
  ChildSpec spec;
  spec.program = ExecutablePath();
  spec.args = {L"hang"};
  Result<Child> child = StartChild(spec);
  if (!child.ok()) return 3;
  std::ofstream(pid_file) << ::GetProcessId(child.value().process.get());
  ::Sleep(INFINITE);
  return 0;
}

int HoldsFile(const wchar_t* value, const std::wstring& name) {
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(value, nullptr, 10)));
  return corvane::testing::HoldsFile(h, name) ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"args" && argc > 2) return Args(argc, argv);
  if (mode == L"echo" && argc > 3) {
    std::fputs(Narrow(argv[2]).c_str(), stdout);
    std::fflush(stdout);
    std::fputs("err", stderr);
    return std::wcstol(argv[3], nullptr, 10);
  }
  if (mode == L"write" && argc > 3) {
    std::ofstream(argv[2], std::ios::binary) << Narrow(argv[3]);
    return 0;
  }
  if (mode == L"hang") ::Sleep(INFINITE);
  if (mode == L"spawn-hang" && argc > 2) return SpawnHang(argv[2]);
  if (mode == L"handle" && argc > 3) return HoldsFile(argv[2], argv[3]);
  if (mode == L"guard" && argc > 2) return Guard(argv[2]);
  return 2;
}
