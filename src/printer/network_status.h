// The state of a network printer, asked with ESC/POS real-time status queries.
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_link.h"
#include "platform/env.h"
#include "printer/printer_status.h"
#include "printer/tcp_link.h"

namespace corvane::printer {

// Probes host:port (0 means 9100) over a fresh connection (networkStatus):
// 2 seconds to connect, then DLE EOT 1, 2 and 4 with 1.5 seconds each, one
// byte read per answer. A printer that does not connect is "unreachable"; one
// that does not answer the first query is "ok" and is asked nothing more.
PrinterStatus NetworkStatus(platform::Env& env, const std::string& host, std::int64_t port);

// The same over link, which stays connected for a job to follow unless the
// printer was unreachable.
PrinterStatus ConnectAndAsk(TcpLink& link, const std::string& host, std::int64_t port);

// Asks a printer that link reaches with DLE EOT 1, 2 and 4, 1.5 seconds each,
// and sets s's state, detail and warning from the answers. A printer that
// does not answer the first is left "ok" with the detail "conectada (sin
// información de estado)" and is asked nothing more; one that does not even
// take the first query in time is "offline".
void AskStatus(platform::ByteLink& link, PrinterStatus& s);

}  // namespace corvane::printer
