/*
 * Reads and writes a printer's JSON form and derives two strings from it: a key for comparing
 * targets and an address to dial. Only the address brackets an IPv6 host; the key keeps it bare,
 * as in "net:fe80::1:515".
 */
#include "target/print_target.h"

#include "util/unicode_lower.h"

namespace corvane::target {

Status ReadTarget(const Json& v, PrintTarget& t) {
  if (v.is_string()) {
    t.Name = v.get<std::string>();
    return Status::Ok();
  }
  // Decoding into a fresh record leaves t untouched if a later member fails.
  PrintTarget fresh;
  ObjectDecoder d(v, "printTarget");
  d.String("name", fresh.Name);
  d.String("host", fresh.Host);
  d.Int("port", fresh.Port);
  if (!d.status().ok()) return d.status();
  t = fresh;
  return Status::Ok();
}

Json TargetToJson(const PrintTarget& t) {
  Json j = Json::object();
  j["name"] = t.Name;
  j["host"] = t.Host;
  j["port"] = t.Port;
  return j;
}

std::string NetworkAddress(const std::string& host, std::int64_t port) {
  const std::string p = std::to_string(port == 0 ? 9100 : port);
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + p;
  return host + ":" + p;
}

std::string TargetKey(const PrintTarget& t) {
  if (t.Host.empty()) return "win:" + UnicodeLower(t.Name);
  return "net:" + t.Host + ":" + std::to_string(t.Port == 0 ? 9100 : t.Port);
}

}  // namespace corvane::target
