// Which printer: a spooler printer by name, or a network printer by host and port.
#pragma once

#include <cstdint>
#include <string>

#include "util/json.h"

namespace corvane::target {

struct PrintTarget {
  std::string Name;       // spooler printer; empty: the default printer
  std::string Host;       // network printer; not empty selects TCP
  std::int64_t Port = 0;  // 0 means 9100
};

// Reads a target from JSON into t: a string sets Name and keeps the rest; an
// object replaces t with its members (null: all empty); anything else is an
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
