// Handing a finished byte stream to a printer, through the spooler or over TCP.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/byte_link.h"
#include "platform/env.h"
#include "platform/spooler.h"
#include "printer/printers.h"
#include "target/print_target.h"
#include "util/result.h"

namespace corvane::printer {

// Sends data as one RAW spooler document; an empty name means the default
// printer. Errors, in the order they are checked: those of DefaultPrinter, a
// name holding a NUL, then those of Spooler::PrintRaw. A job name is cut at
// its first NUL.
Status SpoolerRawPrint(platform::Spooler& spooler, const std::string& name, const std::string& doc_name,
                       const std::string& data);

// How long a printer may keep its side open after the last byte; it has
// nothing more to tell us, so the wait is short.
inline constexpr std::chrono::steady_clock::duration kCloseGrace = std::chrono::seconds(1);

// Sends data over one TCP connection to host:port (0 means 9100): connecting
// may take 4 seconds, writing 10. Once every byte is handed to the system and
// the sending side is shut, waits a moment for the printer's end: a clean
// close, or a printer still open then, is success (the connection is closed
// later, once the printer closes its side or grace has passed). Errors: "no
// se puede conectar a <address>: <cause>"; "la impresora cerró la conexión
// sin recibir el trabajo" when it had hung up before anything was written;
// "la impresora cortó la conexión sin recibir todo el trabajo" when it reset
// the connection while or after the bytes went; or the write's own error.
Status RawPrintNetwork(platform::Env& env, const std::string& host, std::int64_t port,
                       const std::string& data, std::chrono::steady_clock::duration grace = kCloseGrace);

// One attempt at a network printer over one connection: its state asked as
// NetworkStatus does and, when that allows, the job read from source and sent
// as RawPrintNetwork sends it, right behind the answers (over a connection
// of its own when the printer has hung up after answering).
Attempt ProbeAndPrintNetwork(platform::Env& env, const std::string& host, std::int64_t port,
                             const JobSource& source,
                             std::chrono::steady_clock::duration grace = kCloseGrace);

// Writes a whole job over link within 10 seconds, then ends sending and waits
// a moment for the printer to take it (platform::ByteLink::EndSending, with grace).
Status SendOver(platform::ByteLink& link, const std::string& data,
                platform::ByteLink::Clock::duration grace = kCloseGrace);

// How long a wired printer may hold its line without taking a byte before a
// job fails: longer than any pause to print or cut, shorter than a cashier
// waits for a receipt.
inline constexpr std::chrono::steady_clock::duration kLineStall = std::chrono::seconds(10);

// Writes a whole job over a wired printer's link in small steps, failing when
// one step is not taken within stall, then waits for the line to carry what
// the system still holds (ByteLink::EndSending with stall and no grace).
Status SendPaced(platform::ByteLink& link, std::string_view data,
                 platform::ByteLink::Clock::duration stall = kLineStall);

// The error for a printer name that holds a NUL, which the spooler cannot take.
Error NulInNameError();

}  // namespace corvane::printer
