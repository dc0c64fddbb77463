/*
 * Recognises the status request by its target and builds the JSON answer.
 */
#include "server/status_endpoint.h"

#include "util/json.h"
#include "util/version.h"

namespace corvane::server {

bool IsStatusTarget(std::string_view target) {
  const std::size_t q = target.find('?');
  // With no '?', q is npos and substr keeps the whole target.
  return target.substr(0, q) == "/status";
}

std::string StatusBody(int port) {
  Json doc = Json::object();
  doc["name"] = kAppName;
  doc["port"] = port;
  doc["version"] = kAppVersion;
  return DumpCompact(doc) + "\n";
}

}  // namespace corvane::server
