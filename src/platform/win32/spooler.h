#pragma once

#include <memory>

#include "platform/spooler.h"

namespace corvane::platform {

// The Windows spooler (winspool): RAW documents and the printers' status words.
std::unique_ptr<Spooler> MakeWindowsSpooler();

}  // namespace corvane::platform
