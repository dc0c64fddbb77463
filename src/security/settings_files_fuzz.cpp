// Fuzzes the lenient readers of the settings files a user or an installer
// may edit by hand: config.json, origins.json and trusted_keys.json. The
// first byte picks the file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/config.h"
#include "security/origin_store.h"
#include "security/trusted_keys.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void FuzzConfig(std::string_view text) { (void)corvane::config::DecodeConfig(text); }

void FuzzOrigins(std::string_view text) { (void)corvane::security::DecodeOrigins(text); }

void FuzzTrustedKeys(std::string_view text) {
  corvane::security::TrustedKeys keys;
  corvane::Status st = corvane::security::MergeTrustedKeys(keys, text);
  if (!st.ok()) Check(keys.empty());
  for (const auto& [id, key] : keys) Check(key.size() == 32);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      FuzzConfig(text);
      break;
    case 1:
      FuzzOrigins(text);
      break;
    default:
      FuzzTrustedKeys(text);
      break;
  }
  return 0;
}
