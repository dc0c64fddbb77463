#include "platform/nonce.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "util/hex.h"

namespace corvane::platform {

std::string NewNonce(Env& env) {
  std::uint8_t b[16];
  Status st = env.SecureRandom(b, sizeof b);
  if (!st.ok()) {
    // Predictable challenges or job IDs would be worse than stopping.
    std::fprintf(stderr, "%s\n", st.message().c_str());
    std::abort();
  }
  return HexEncode(b, sizeof b);
}

}  // namespace corvane::platform
