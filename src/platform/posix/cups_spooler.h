#pragma once

#include <memory>

#include "platform/spooler.h"

namespace corvane::platform {

// The spooler of CUPS, reached at the server the environment names
// (CUPS_SERVER, client.conf) or the local one.
std::unique_ptr<Spooler> MakeCupsSpooler();

}  // namespace corvane::platform
