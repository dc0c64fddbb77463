#include "printer/network_status.h"

#include <chrono>
#include <exception>
#include <optional>

#include "printer/tcp_link.h"
#include "target/print_target.h"

namespace corvane::printer {
namespace {

using namespace std::chrono_literals;

constexpr auto kConnectTimeout = 2s;
constexpr auto kQueryTimeout = 1500ms;

// ESC/POS real-time status transmission: DLE EOT n.
enum Query : unsigned char { kPrinterStatus = 1, kOfflineCause = 2, kPaperSensor = 4 };

// Sends DLE EOT n and reads one byte; nothing when a step fails in time, and
// held set when the query could not even leave.
std::optional<unsigned char> Ask(platform::ByteLink& link, Query n, bool* held = nullptr) {
  const platform::ByteLink::Clock::time_point deadline = platform::ByteLink::Clock::now() + kQueryTimeout;
  const char query[] = {0x10, 0x04, static_cast<char>(n)};
  if (!link.Write(std::string_view(query, sizeof query), deadline).ok() || !link.Drain(deadline).ok()) {
    if (held != nullptr) *held = true;
    return std::nullopt;
  }
  Result<unsigned char> answer = link.ReadByte(deadline);
  if (!answer.ok()) return std::nullopt;
  return answer.value();
}

void Set(PrinterStatus& s, const char* state, const char* detail) {
  s.State = state;
  s.Detail = detail;
}

}  // namespace

void AskStatus(platform::ByteLink& link, PrinterStatus& s) {
  bool held = false;
  const std::optional<unsigned char> status = Ask(link, kPrinterStatus, &held);
  if (held) {
    // Off, or holding its line with flow control: it would not take a job.
    Set(s, "offline", "la impresora no acepta datos (apagada o detenida)");
    return;
  }
  if (!status) {
    // Not every device speaks ESC/POS status; it may still print.
    s.Detail = "conectada (sin información de estado)";
    return;
  }
  if (*status & 0x08) Set(s, "offline", "impresora fuera de línea");
  if (const std::optional<unsigned char> cause = Ask(link, kOfflineCause)) {
    if (*cause & 0x04) {
      Set(s, "cover_open", "tapa abierta");
    } else if (*cause & 0x20) {
      Set(s, "paper_out", "sin papel");
    } else if (*cause & 0x40) {
      Set(s, "error", "error de la impresora");
    }
  }
  if (const std::optional<unsigned char> paper = Ask(link, kPaperSensor)) {
    if (*paper & 0x60) {
      Set(s, "paper_out", "sin papel");
    } else if (*paper & 0x0C) {
      s.Warning = "paper_low";
    }
  }
}

PrinterStatus ConnectAndAsk(TcpLink& link, const std::string& host, std::int64_t port) {
  PrinterStatus s = OkStatus(target::NetworkAddress(host, port));
  try {
    if (!link.Connect(host, port == 0 ? 9100 : port, kConnectTimeout).ok()) {
      Set(s, "unreachable", "no responde en la red");
      s.Online = false;
      return s;
    }
    AskStatus(link, s);
  } catch (const std::exception&) {
    // Resources ran out mid-probe; what was learnt so far stands.
  }
  s.Online = s.State == "ok";
  return s;
}

PrinterStatus NetworkStatus(platform::Env& env, const std::string& host, std::int64_t port) {
  try {
    TcpLink link(env);
    return ConnectAndAsk(link, host, port);
  } catch (const std::exception&) {
    return OkStatus(target::NetworkAddress(host, port));
  }
}

}  // namespace corvane::printer
