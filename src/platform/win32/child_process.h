// Starting a Windows program with exactly the handles it should have.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/handle.h"
#include "util/result.h"

namespace corvane::platform {

struct ChildSpec {
  std::wstring program;  // a full path, or a bare name Windows looks up itself
  std::vector<std::wstring> args;
  // Standard output and error of the child; none when null. Standard input is
  // the NUL device when this is set.
  HANDLE output = nullptr;
  // The child's C runtime descriptors from 3 on, in order (a Chromium-family
  // browser's message pipes). When set, its standard streams are output or
  // the NUL device, and descriptors 0 to 2 are those streams.
  std::vector<HANDLE> crt_fds;
  // Further handles the child inherits (pipes it is told about on its command
  // line). Nothing else of the agent's is inherited: not its sockets, not its files.
  std::vector<HANDLE> inherit;
  // Runs the child and everything it starts in a job object that kills them
  // all when the job's handle is closed, and hides its window.
  bool contained = false;
};

struct Child {
  Handle process;
  Handle job;  // when contained
};

// The error of a program that could not be started: "no se pudo ejecutar
// <program>: <cause>".
Error CannotRun(const std::string& program, const Error& cause);

// A contained spec for program with args, both UTF-8. Errors read "no se pudo
// ejecutar <program>: <cause>".
Result<ChildSpec> ContainedSpec(const std::string& program, const std::vector<std::string>& args);

// Starts the program. Errors read "no se pudo ejecutar <program>: <cause>".
Result<Child> StartChild(const ChildSpec& spec);

}  // namespace corvane::platform
