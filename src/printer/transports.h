// Handing a finished byte stream to a printer, through the spooler or over TCP.
#pragma once

#include <cstdint>
#include <string>

#include "platform/spooler.h"
#include "target/print_target.h"
#include "util/result.h"

namespace corvane {

// Sends data as one RAW spooler document; an empty name means the default
// printer. Errors, in the order they are checked: those of DefaultPrinter, a
// name holding a NUL, then those of Spooler::PrintRaw. A job name is cut at
// its first NUL.
Status SpoolerRawPrint(platform::Spooler& spooler, const std::string& name, const std::string& doc_name,
                       const std::string& data);

// Sends data over one TCP connection to host:port (0 means 9100): connecting
// may take 4 seconds, writing 10. Errors: "no se puede conectar a <address>:
// <cause>", or the write's own error.
Status RawPrintNetwork(const std::string& host, std::int64_t port, const std::string& data);

// Sends data to the target: over TCP when it has a host, else through the
// spooler under the job name.
Status SendNow(platform::Spooler& spooler, const PrintTarget& target, const std::string& job_name,
               const std::string& data);

// The error for a printer name that holds a NUL, which the spooler cannot take.
Error NulInNameError();

}  // namespace corvane
