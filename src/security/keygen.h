// Signing key pairs for trusted backends (the --genkey command line).
#pragma once

#include <string>
#include <string_view>

#include "platform/env.h"
#include "util/result.h"

namespace corvane::security {

// The PKCS #8 PrivateKeyInfo (RFC 5208, version 0) of an Ed25519 seed, with
// the algorithm 1.3.101.112 and the seed as CurvePrivateKey (RFC 8410): 48
// bytes of DER.
std::string PrivateKeyDer(std::string_view seed);

// PrivateKeyDer in the PEM encoding of RFC 7468 ("PRIVATE KEY"), 64-character
// lines each ending in a line feed.
std::string PrivateKeyPem(std::string_view seed);

// The trusted-keys file for one public key: [{"id", "name": "ERP", "public_key"}],
// indented by two spaces, no final line break.
std::string TrustedKeysFileText(const std::string& id, std::string_view public_key);

// Makes a key pair and writes, into folder (never created),
// corvane-<id>.private.pem (0600) and corvane-<id>.trusted_keys.json (0644).
// Returns the new key's 8-character ID.
Result<std::string> GenKeys(platform::Env& env, const std::string& folder);

// The text of the box that reports GenKeys's outcome for folder as the user gave it.
std::string GenKeysReport(const std::string& folder, const Result<std::string>& outcome);

}  // namespace corvane::security
