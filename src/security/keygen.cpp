#include "security/keygen.h"

#include <cstdint>
#include <filesystem>

#include "platform/nonce.h"
#include "security/ed25519.h"
#include "util/base64.h"
#include "util/json.h"

namespace corvane::security {
namespace {

std::string FileIn(const std::string& folder, const std::string& name) {
  return (std::filesystem::u8path(folder) / std::filesystem::u8path(name)).string();
}

}  // namespace

std::string PrivateKeyDer(std::string_view seed) {
  // SEQUENCE { INTEGER 0, SEQUENCE { OID 1.3.101.112 }, OCTET STRING { OCTET STRING seed } }
  static constexpr std::uint8_t kPrefix[] = {0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06,
                                             0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};
  std::string der(reinterpret_cast<const char*>(kPrefix), sizeof kPrefix);
  der.append(seed);
  return der;
}

std::string PrivateKeyPem(std::string_view seed) {
  const std::string b64 = Base64Encode(PrivateKeyDer(seed));
  std::string pem = "-----BEGIN PRIVATE KEY-----\n";
  for (std::size_t i = 0; i < b64.size(); i += 64) {
    pem.append(b64, i, 64);
    pem += '\n';
  }
  pem += "-----END PRIVATE KEY-----\n";
  return pem;
}

std::string TrustedKeysFileText(const std::string& id, std::string_view public_key) {
  Json entry = Json::object();
  entry["id"] = id;
  entry["name"] = "ERP";
  entry["public_key"] = Base64Encode(public_key);
  return DumpIndented(Json::array({entry}));
}

Result<std::string> GenKeys(platform::Env& env, const std::string& folder) {
  std::uint8_t seed_bytes[kEd25519KeySize];
  if (Status st = env.SecureRandom(seed_bytes, sizeof seed_bytes); !st.ok()) return st.error();
  const std::string seed(reinterpret_cast<const char*>(seed_bytes), sizeof seed_bytes);
  Result<std::string> public_key = Ed25519PublicKey(seed);
  if (!public_key.ok()) return public_key.error();

  const std::string id = platform::NewNonce(env).substr(0, 8);
  const std::string prefix = "corvane-" + id;
  if (Status st = env.WriteFile(FileIn(folder, prefix + ".private.pem"), PrivateKeyPem(seed), 0600);
      !st.ok()) {
    return st.error();
  }
  if (Status st = env.WriteFile(FileIn(folder, prefix + ".trusted_keys.json"),
                                TrustedKeysFileText(id, public_key.value()), 0644);
      !st.ok()) {
    return st.error();
  }
  return id;
}

std::string GenKeysReport(const std::string& folder, const Result<std::string>& outcome) {
  if (!outcome.ok()) return "Error generando claves: " + outcome.error().message;
  const std::string& id = outcome.value();
  std::string text = "Claves generadas en:\n";
  text += folder;
  text += "\n\nID de clave: ";
  text += id;
  text += "\n\n• corvane-";
  text += id;
  text += ".private.pem  → servidor del ERP (SECRETO)\n• corvane-";
  text += id;
  text += ".trusted_keys.json → copiar como trusted_keys.json junto a Corvane.exe";
  return text;
}

}  // namespace corvane::security
