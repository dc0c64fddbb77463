#include "printer/transports.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

#include "printer/network_status.h"
#include "printer/tcp_link.h"

namespace corvane::printer {
namespace {

using namespace std::chrono_literals;

constexpr auto kConnectTimeout = 4s;
constexpr auto kWriteTimeout = 10s;
// How long a sent job waits for the printer's end of the connection. A
// printer closes one round trip after our end of stream (well under a
// millisecond on a wired network, tens on a poor wireless one), and the reset
// for bytes it threw away comes within the same round trip. A printer that
// keeps its side open pays the whole wait on every job, so it is kept to a
// small part of the second or so a receipt takes to print.
constexpr auto kPeerEndWait = 100ms;

}  // namespace

Attempt ProbeAndPrintNetwork(platform::Env& env, const std::string& host, std::int64_t port,
                             const JobSource& source, std::chrono::steady_clock::duration grace) {
  std::optional<TcpLink> link;
  try {
    link.emplace(env);
  } catch (const std::exception&) {
    // No socket now: the attempt goes the long way, and fails there.
    const PrinterStatus status = NetworkStatus(env, host, port);
    return SendIfReady(status, source, [&](const std::string& data) {
      return RawPrintNetwork(env, host, port, data, grace);
    });
  }
  const PrinterStatus status = ConnectAndAsk(*link, host, port);
  return SendIfReady(status, source, [&](const std::string& data) -> Status {
    if (link->PeerHasLeft()) {
      link.reset();
      return RawPrintNetwork(env, host, port, data, grace);
    }
    try {
      return SendOver(*link, data, grace);
    } catch (const std::exception& e) {
      return MakeError(e.what());
    }
  });
}

Status SendOver(platform::ByteLink& link, const std::string& data,
                platform::ByteLink::Clock::duration grace) {
  Status s = link.Write(data, platform::ByteLink::Clock::now() + kWriteTimeout);
  if (!s.ok()) return s;
  return link.EndSending(kPeerEndWait, grace);
}

Status SendPaced(platform::ByteLink& link, std::string_view data, platform::ByteLink::Clock::duration stall) {
  // A line moves a few kilobytes a second at best, and a printer holding it
  // with flow control while it prints is making progress: each small step
  // has its own deadline, the job as a whole none.
  constexpr std::size_t kStep = 256;
  for (std::size_t at = 0; at < data.size(); at += kStep) {
    Status s = link.Write(data.substr(at, kStep), platform::ByteLink::Clock::now() + stall);
    if (!s.ok()) return s;
  }
  return link.EndSending(stall, platform::ByteLink::Clock::duration::zero());
}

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

Status RawPrintNetwork(platform::Env& env, const std::string& host, std::int64_t port,
                       const std::string& data, std::chrono::steady_clock::duration grace) {
  const std::string address = target::NetworkAddress(host, port);
  try {
    TcpLink link(env);
    Status s = link.Connect(host, port == 0 ? 9100 : port, kConnectTimeout);
    if (!s.ok()) return Wrap("no se puede conectar a " + address + ": ", s.error());
    // A printer that hung up as it accepted takes nothing; nothing is written,
    // so nothing counts as sent.
    if (link.PeerHasLeft()) return MakeError("la impresora cerró la conexión sin recibir el trabajo");
    return SendOver(link, data, grace);
  } catch (const std::exception& e) {
    return MakeError(e.what());
  }
}

}  // namespace corvane::printer
