// The operating system, as the core sees it: one object per concern.
#pragma once

#include <memory>

#include "platform/autostart.h"
#include "platform/dialogs.h"
#include "platform/image_decoder.h"
#include "platform/instance_guard.h"
#include "platform/path_rules.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/spooler.h"
#include "platform/tray.h"

namespace corvane::platform {

// Members may be null where a platform does not offer the concern yet.
struct Platform {
  std::unique_ptr<Paths> paths;
  std::unique_ptr<PathRules> path_rules;
  std::unique_ptr<InstanceGuard> guard;
  std::unique_ptr<Dialogs> dialogs;
  std::unique_ptr<ProcessRunner> processes;
  std::unique_ptr<Spooler> spooler;
  std::unique_ptr<ImageDecoder> images;
  std::unique_ptr<Autostart> autostart;
  std::unique_ptr<Shell> shell;
  std::unique_ptr<Tray> tray;
};

// Returns the running system's implementations.
std::unique_ptr<Platform> MakePlatform();

}  // namespace corvane::platform
