#include "target/print_target.h"

#include "util/overload.h"
#include "util/unicode_lower.h"

namespace corvane::target {

Status ReadTarget(const Json& v, PrintTarget& t) {
  if (v.is_string()) {
    t = SpoolerPrinter{v.get<std::string>()};
    return Status::Ok();
  }
  std::string name, host;
  std::int64_t port = 0;
  ObjectDecoder d(v, "printTarget");
  d.String("name", name);
  d.String("host", host);
  d.Int("port", port);
  if (!d.status().ok()) return d.status();
  if (host.empty()) {
    t = SpoolerPrinter{name};
  } else {
    t = NetworkPrinter{host, port, name};
  }
  return Status::Ok();
}

Json TargetToJson(const PrintTarget& t) {
  Json j = Json::object();
  std::visit(Overload{[&j](const SpoolerPrinter& p) {
                        j["name"] = p.name;
                        j["host"] = "";
                        j["port"] = 0;
                      },
                      [&j](const NetworkPrinter& p) {
                        j["name"] = p.name;
                        j["host"] = p.host;
                        j["port"] = p.port;
                      }},
             t.kind());
  return j;
}

std::string NetworkAddress(const std::string& host, std::int64_t port) {
  const std::string p = std::to_string(port == 0 ? 9100 : port);
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + p;
  return host + ":" + p;
}

std::string TargetKey(const PrintTarget& t) {
  return std::visit(Overload{[](const SpoolerPrinter& p) { return "win:" + UnicodeLower(p.name); },
                             [](const NetworkPrinter& p) {
                               return "net:" + p.host + ":" + std::to_string(p.port == 0 ? 9100 : p.port);
                             }},
                    t.kind());
}

}  // namespace corvane::target
