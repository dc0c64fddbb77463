// The public keys of trusted backends, and the signed challenge they answer.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "util/result.h"

namespace corvane::security {

// Key ID (matched exactly) to a 32-byte Ed25519 public key.
using TrustedKeys = std::map<std::string, std::string, std::less<>>;

// Adds the entries of one trusted_keys.json text to keys: an array of
// {"id", "name", "public_key"} objects. Entries whose key is not padded
// Base64 of 32 bytes are skipped; a later entry replaces an earlier one with
// the same ID. A text that is not such an array adds nothing at all.
Status MergeTrustedKeys(TrustedKeys& keys, std::string_view text);

// Reads exe_dir/trusted_keys.json, then data_dir/trusted_keys.json, so the
// data folder's keys replace the executable folder's under the same ID.
// Missing, unreadable or undecodable files are skipped.
void LoadKeys(platform::Env& env, TrustedKeys& keys, const std::string& exe_dir, const std::string& data_dir);

// What a backend signs: the connection's challenge, "|", its Origin header.
std::string SignedMessage(std::string_view nonce, std::string_view origin);

// True when signature (padded standard Base64) is key_id's Ed25519 signature
// of SignedMessage(nonce, origin).
bool VerifyAuth(const TrustedKeys& keys, std::string_view key_id, std::string_view nonce,
                std::string_view origin, std::string_view signature);

}  // namespace corvane::security
