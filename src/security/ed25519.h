// Ed25519 (RFC 8032, pure: no pre-hashing, no context) through libgcrypt.
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"

namespace corvane::security {

inline constexpr std::size_t kEd25519KeySize = 32;
inline constexpr std::size_t kEd25519SignatureSize = 64;

// Initialises libgcrypt once per process; every function below calls it.
void InitCrypto();

// True when signature (64 bytes) is a valid signature of message under
// public_key (32 bytes). Wrong sizes and non-canonical signatures are false.
bool Ed25519Verify(std::string_view public_key, std::string_view message, std::string_view signature);

// The public key of a 32-byte private key seed.
Result<std::string> Ed25519PublicKey(std::string_view seed);

// Signs message with a 32-byte private key seed.
Result<std::string> Ed25519Sign(std::string_view seed, std::string_view message);

}  // namespace corvane::security
