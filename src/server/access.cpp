/*
 * Decides whether a connection may use the gated methods, by its origin or by a signature.
 * Authorize and Auth each record success in the connection's flags, and AccessState reads those
 * flags before it consults the policy.
 */
#include "server/access.h"

#include "server/method_table.h"

namespace corvane::server {

Status Authorize(Connection& conn, security::OriginPolicy& policy) {
  if (conn.authed) return Status::Ok();
  // A refusal leaves authed unset, so the next request puts the origin to the policy again.
  if (Status allowed = policy.Allowed(conn.origin, true); !allowed.ok()) return allowed;
  conn.authed = true;
  return Status::Ok();
}

Result<Json> Auth(Connection& conn, std::string_view params, const security::TrustedKeys& keys) {
  // Any page may call auth before the gate has let it in: nothing larger than
  // a key id and a signature is parsed.
  if (params.size() > kMaxAuthParams) {
    return MakeError("auth: parámetros demasiado grandes (" + std::to_string(params.size()) +
                     " bytes; máximo " + std::to_string(kMaxAuthParams) + ")");
  }
  Result<Json> parsed = ParseParams(params);
  if (!parsed.ok()) return parsed.error();
  // Fields missing from the params stay empty and end in "firma no válida", not in a JSON error.
  std::string key_id, signature;
  ObjectDecoder d(parsed.value(), "authParams");
  d.String("keyId", key_id);
  d.String("signature", signature);
  if (!d.status().ok()) return d.status().error();
  if (!security::VerifyAuth(keys, key_id, conn.nonce, conn.origin, signature)) {
    return MakeError("firma no válida");
  }
  // Set before authed, so a thread that sees authed turned on here also sees signed_in.
  conn.signed_in = true;
  conn.authed = true;
  return Json(true);
}

Json AccessState(Connection& conn, security::OriginPolicy& policy) {
  // Tested first because Auth sets both flags; the other order would report a signed connection as
  // "allowed".
  if (conn.signed_in) return "signed";
  if (conn.authed) return "allowed";
  switch (policy.StandingOf(conn.origin)) {
    case security::OriginPolicy::Standing::kAllowed:
      return "allowed";
    case security::OriginPolicy::Standing::kRefused:
      return "refused";
    case security::OriginPolicy::Standing::kAsk:
      break;
  }
  return "ask";
}

}  // namespace corvane::server
