/*
 * Turns trusted_keys.json texts into a map from key ID to raw Ed25519 key, and checks signatures
 * against that map. LoadKeys hands each folder's text to MergeTrustedKeys, which writes into the
 * caller's map; VerifyAuth later looks the key up there and rebuilds the signed text through
 * SignedMessage.
 */
#include "security/trusted_keys.h"

#include <vector>

#include "security/ed25519.h"
#include "util/base64.h"
#include "util/json.h"

namespace corvane::security {

Status MergeTrustedKeys(TrustedKeys& keys, std::string_view text) {
  Result<Json> parsed = ParseJson(text);
  if (!parsed.ok()) return parsed.error();
  const Json& v = parsed.value();
  if (v.is_null()) return Status::Ok();
  if (!v.is_array()) return MakeError("json: no se puede leer " + JsonTypeName(v) + " como []trustedKey");
  // Decoded whole first: a file with one bad entry contributes nothing.
  struct Entry {
    std::string id, name, public_key;
  };
  std::vector<Entry> entries;
  for (const Json& e : v) {
    // An absent field leaves its string empty; a field of the wrong type fails the decoder and so
    // the whole text.
    Entry entry;
    ObjectDecoder d(e, "trustedKey");
    d.String("id", entry.id);
    d.String("name", entry.name);
    d.String("public_key", entry.public_key);
    if (!d.status().ok()) return d.status();
    entries.push_back(std::move(entry));
  }
  for (const Entry& e : entries) {
    Result<std::string> key = Base64Decode(e.public_key);
    // Sizes are checked after decoding, so VerifyAuth gets 32-byte keys from the entries merged
    // here. A bad key costs only its own entry.
    if (!key.ok() || key->size() != kEd25519KeySize) continue;
    keys[e.id] = std::move(key.value());
  }
  return Status::Ok();
}

void LoadKeys(platform::Env& env, TrustedKeys& keys, const std::string& exe_dir,
              const std::string& data_dir) {
  for (const std::string& dir : {exe_dir, data_dir}) {
    Result<std::string> text = env.ReadFile(platform::JoinPath(dir, "trusted_keys.json"));
    if (!text.ok()) continue;
    (void)MergeTrustedKeys(keys, text.value());
  }
}

std::string SignedMessage(std::string_view nonce, std::string_view origin) {
  std::string msg;
  msg.reserve(nonce.size() + 1 + origin.size());
  msg.append(nonce);
  msg += '|';
  msg.append(origin);
  return msg;
}

bool VerifyAuth(const TrustedKeys& keys, std::string_view key_id, std::string_view nonce,
                std::string_view origin, std::string_view signature) {
  // The map's transparent std::less<> lets find take the string_view without building a
  // std::string.
  auto it = keys.find(key_id);
  if (it == keys.end()) return false;
  Result<std::string> sig = Base64Decode(signature);
  if (!sig.ok()) return false;
  return Ed25519Verify(it->second, SignedMessage(nonce, origin), sig.value());
}

}  // namespace corvane::security
