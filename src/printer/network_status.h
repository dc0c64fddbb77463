// The state of a network printer, asked with ESC/POS real-time status queries.
#pragma once

#include <cstdint>
#include <string>

#include "platform/env.h"
#include "printer/printer_status.h"

namespace corvane::printer {

// Probes host:port (0 means 9100) over a fresh connection (networkStatus):
// 2 seconds to connect, then DLE EOT 1, 2 and 4 with 1.5 seconds each, one
// byte read per answer. A printer that does not connect is "unreachable"; one
// that does not answer the first query is "ok" and is asked nothing more.
PrinterStatus NetworkStatus(platform::Env& env, const std::string& host, std::int64_t port);

}  // namespace corvane::printer
