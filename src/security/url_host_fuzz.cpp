// Fuzzes reading the host of a web origin.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "security/url_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view origin(reinterpret_cast<const char*>(data), size);
  corvane::Result<std::string> host = corvane::security::OriginHost(origin);
  // A host is a part of the origin, its escapes decoded: never longer.
  if (host.ok() && host.value().size() > origin.size()) std::abort();
  return 0;
}
