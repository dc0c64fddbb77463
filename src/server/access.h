// The origin gate and the auth method, on a connection.
#pragma once

#include <cstddef>
#include <string_view>

#include "security/origin_policy.h"
#include "security/trusted_keys.h"
#include "server/connection.h"
#include "util/json.h"

namespace corvane::server {

// An authorised connection passes at once; otherwise its origin is
// put to the policy (asking the user when undecided) and, when allowed, the
// connection is authorised for good. Refused: "sitio no autorizado: <origin>".
Status Authorize(Connection& conn, security::OriginPolicy& policy);

// The largest params auth reads: a key id and a Base64 signature take a few
// hundred bytes.
inline constexpr std::size_t kMaxAuthParams = 4096;

// The auth method: params {keyId, signature}; a valid signature of the
// connection's challenge and origin authorises the connection. Result true, or
// "firma no válida", or the JSON reader's error for unreadable params, or
// "auth: parámetros demasiado grandes (<n> bytes; máximo 4096)" for params
// longer than kMaxAuthParams, which are not parsed.
Result<Json> Auth(Connection& conn, std::string_view params, const security::TrustedKeys& keys);

// The access.state method, which passes without the gate and asks nothing:
// "signed" when a signature let the connection in, "allowed" when it was let
// in or its origin would be, "refused" when its origin is refused, "ask" when
// its first gated request will ask the user.
Json AccessState(Connection& conn, security::OriginPolicy& policy);

}  // namespace corvane::server
