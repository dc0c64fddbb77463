// Which printer: one the spooler knows by name, or a network printer by host
// and port. Each kind has its JSON form and its key.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "util/json.h"

namespace corvane::target {

// A printer of the system's spooler (CUPS, the Windows spooler), by name;
// empty: the default printer.
struct SpoolerPrinter {
  std::string name;
  friend bool operator==(const SpoolerPrinter&, const SpoolerPrinter&) = default;
};

// A network printer spoken to over TCP; port 0 means 9100. A name the page
// gave it as well is kept, and shown, but never used to reach it.
struct NetworkPrinter {
  std::string host;
  std::int64_t port = 0;
  std::string name = "";
  friend bool operator==(const NetworkPrinter&, const NetworkPrinter&) = default;
};

class PrintTarget {
 public:
  using Kind = std::variant<SpoolerPrinter, NetworkPrinter>;

  PrintTarget() = default;                                // the default printer
  PrintTarget(SpoolerPrinter p) : kind_(std::move(p)) {}  // NOLINT: a printer is a target
  PrintTarget(NetworkPrinter p) : kind_(std::move(p)) {}  // NOLINT

  // The spooler printer or network printer this is, or nullptr.
  const SpoolerPrinter* spooler() const { return std::get_if<SpoolerPrinter>(&kind_); }
  const NetworkPrinter* network() const { return std::get_if<NetworkPrinter>(&kind_); }
  const Kind& kind() const { return kind_; }
  friend bool operator==(const PrintTarget&, const PrintTarget&) = default;

 private:
  Kind kind_;
};

// Reads a target from JSON into t: a string names a spooler printer; an
// object is {"name", "host", "port"}, a network printer when host is not
// empty, else a spooler printer (null: the default one); anything else is an
// error and leaves t as it was.
Status ReadTarget(const Json& v, PrintTarget& t);

// Written as {"name":...,"host":...,"port":...}, all three present.
Json TargetToJson(const PrintTarget& t);

// "win:" + lower-cased name, or "net:host:port" with port 0 as 9100.
std::string TargetKey(const PrintTarget& t);

// The address dialled for a network target: host:port, or [host]:port when the
// host holds a ':' (IPv6); port 0 becomes 9100.
std::string NetworkAddress(const std::string& host, std::int64_t port);

}  // namespace corvane::target
