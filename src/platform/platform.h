// The operating system, as the core sees it: one object per concern, each
// always there (a system without a concern has one that says so, as a tray
// that is not Available).
#pragma once

#include "platform/autostart.h"
#include "platform/device_ports.h"
#include "platform/dialogs.h"
#include "platform/env.h"
#include "platform/image_decoder.h"
#include "platform/instance_guard.h"
#include "platform/path_rules.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/spooler.h"
#include "platform/tray.h"

namespace corvane::platform {

struct Platform {
  Env& env;
  Paths& paths;
  PathRules& path_rules;
  InstanceGuard& guard;
  Dialogs& dialogs;
  ProcessRunner& processes;
  Spooler& spooler;
  DevicePorts& devices;
  ImageDecoder& images;
  Autostart& autostart;
  Shell& shell;
  Tray& tray;
  // Whether the listener sets SO_REUSEADDR (see HttpServer::set_reuse_address):
  // only where that never lets two listeners share a port.
  bool reuse_address;
};

// The running system's implementations, made once for the process with its
// command line, and never destroyed.
Platform& SystemPlatform(int argc, char** argv);

}  // namespace corvane::platform
