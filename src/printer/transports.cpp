/*
 * Routes a job's bytes to the spooler or to a TCP connection and turns failures into a Status.
 * SendNow chooses the route; the TCP one connects, writes and ends sending in that order on a link
 * that lives for a single job.
 */
#include "printer/transports.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "printer/tcp_link.h"

namespace corvane::printer {
namespace {

using namespace std::chrono_literals;

constexpr auto kConnectTimeout = 4s;
constexpr auto kWriteTimeout = 10s;

}  // namespace

Error NulInNameError() { return MakeError("nombre de impresora no válido: contiene un carácter NUL"); }

Status SpoolerRawPrint(platform::Spooler& spooler, const std::string& name, const std::string& doc_name,
                       const std::string& data) {
  std::string printer = name;
  if (printer.empty()) {
    Result<std::string> d = spooler.DefaultPrinter();
    if (!d.ok()) return d.error();
    printer = d.value();
  }
  // Checked after the default is filled in, so that name is covered too.
  if (printer.find('\0') != std::string::npos) return NulInNameError();
  // Without a NUL, find gives npos and substr keeps the whole name; "Pedido\0 42" becomes
  // "Pedido".
  return spooler.PrintRaw(printer, doc_name.substr(0, doc_name.find('\0')), data);
}

Status RawPrintNetwork(const std::string& host, std::int64_t port, const std::string& data,
                       std::chrono::steady_clock::duration grace) {
  const std::string address = target::NetworkAddress(host, port);
  try {
    TcpLink link;
    Status s = link.Connect(host, port == 0 ? 9100 : port, kConnectTimeout);
    if (!s.ok()) return Wrap("no se puede conectar a " + address + ": ", s.error());
    // Starts after connecting, so a slow connect takes nothing from the write: 4 and 10 seconds
    // can add up to 14.
    const TcpLink::Clock::time_point deadline = TcpLink::Clock::now() + kWriteTimeout;
    s = link.Write(data, deadline);
    if (!s.ok()) return s;
    // Handed over and the sending side shut: the job counts as sent now,
    // whatever the printer does with its side of the connection.
    link.EndSending(grace);
    return Status::Ok();
  } catch (const std::exception& e) {
    return MakeError(e.what());
  }
}

Status SendNow(platform::Spooler& spooler, const target::PrintTarget& target, const std::string& job_name,
               const std::string& data) {
  // A host wins even when the target also has a printer name; the job name is then unused.
  if (!target.Host.empty()) return RawPrintNetwork(target.Host, target.Port, data);
  return SpoolerRawPrint(spooler, target.Name, job_name, data);
}

}  // namespace corvane::printer
