#include "security/keygen.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "security/ed25519.h"
#include "security/trusted_keys.h"
#include "testing/fake_platform.h"
#include "testing/system_env.h"
#include "util/base64.h"
#include "util/json.h"

namespace corvane::security {
namespace {

namespace fs = std::filesystem;

// One DER element: its tag, its content, and what follows it.
struct Tlv {
  unsigned tag = 0;
  std::string content;
  std::string rest;
};

bool ReadTlv(const std::string& der, Tlv& out) {
  if (der.size() < 2) return false;
  const auto len = static_cast<unsigned char>(der[1]);
  if (len >= 0x80 || der.size() < 2u + len) return false;  // short form only: 48 bytes need no more
  out.tag = static_cast<unsigned char>(der[0]);
  out.content = der.substr(2, len);
  out.rest = der.substr(2 + len);
  return true;
}

TEST(KeygenTest, PrivateKeyInfoStructure) {
  std::string seed;
  for (int i = 0; i < 32; ++i) seed += static_cast<char>(0xA0 + i);
  const std::string der = PrivateKeyDer(seed);
  ASSERT_EQ(der.size(), 48u);
  Tlv info, version, algorithm, oid, key, curve_key;
  ASSERT_TRUE(ReadTlv(der, info));
  EXPECT_EQ(info.tag, 0x30u);  // SEQUENCE PrivateKeyInfo
  EXPECT_TRUE(info.rest.empty());
  ASSERT_TRUE(ReadTlv(info.content, version));
  EXPECT_EQ(version.tag, 0x02u);  // INTEGER
  EXPECT_EQ(version.content, std::string(1, '\0'));
  ASSERT_TRUE(ReadTlv(version.rest, algorithm));
  EXPECT_EQ(algorithm.tag, 0x30u);  // AlgorithmIdentifier
  ASSERT_TRUE(ReadTlv(algorithm.content, oid));
  EXPECT_EQ(oid.tag, 0x06u);
  EXPECT_EQ(oid.content, "\x2b\x65\x70");  // 1.3.101.112
  EXPECT_TRUE(oid.rest.empty());           // no parameters
  ASSERT_TRUE(ReadTlv(algorithm.rest, key));
  EXPECT_EQ(key.tag, 0x04u);      // OCTET STRING privateKey
  EXPECT_TRUE(key.rest.empty());  // no attributes, no public key
  ASSERT_TRUE(ReadTlv(key.content, curve_key));
  EXPECT_EQ(curve_key.tag, 0x04u);  // CurvePrivateKey
  EXPECT_EQ(curve_key.content, seed);
  EXPECT_TRUE(curve_key.rest.empty());
}

TEST(KeygenTest, PemText) {
  const std::string seed(32, '\x07');
  const std::string pem = PrivateKeyPem(seed);
  const std::string head = "-----BEGIN PRIVATE KEY-----\n", tail = "-----END PRIVATE KEY-----\n";
  ASSERT_EQ(pem.substr(0, head.size()), head);
  ASSERT_EQ(pem.substr(pem.size() - tail.size()), tail);
  const std::string body = pem.substr(head.size(), pem.size() - head.size() - tail.size());
  EXPECT_EQ(body.size(), 65u);  // one 64-character line and its line feed
  EXPECT_EQ(body.back(), '\n');
  EXPECT_EQ(Base64Decode(body).value(), PrivateKeyDer(seed));
}

TEST(KeygenTest, TrustedKeysFileText) {
  EXPECT_EQ(TrustedKeysFileText("0a1b2c3d", std::string(32, '\0')),
            "[\n  {\n    \"id\": \"0a1b2c3d\",\n    \"name\": \"ERP\",\n    \"public_key\": "
            "\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\"\n  }\n]");
}

std::string SeedFromPem(const std::string& pem) {
  const std::string head = "-----BEGIN PRIVATE KEY-----\n";
  const std::string der = Base64Decode(pem.substr(head.size(), 65)).value();
  return der.substr(16);
}

TEST(KeygenTest, GeneratesAWorkingPair) {
  testing::TempDir dir;
  Result<std::string> id = GenKeys(testing::SystemEnv(), dir.path());
  ASSERT_TRUE(id.ok()) << id.error().message;
  ASSERT_EQ(id->size(), 8u);
  EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos);
  const std::string pem_name = "corvane-" + id.value() + ".private.pem";
  const std::string keys_name = "corvane-" + id.value() + ".trusted_keys.json";
  const std::string pem = dir.Read(pem_name);
  ASSERT_EQ(pem.size(), 28u + 65u + 26u);

  TrustedKeys keys;
  ASSERT_TRUE(MergeTrustedKeys(keys, dir.Read(keys_name)).ok());
  ASSERT_EQ(keys.count(id.value()), 1u);
  Json entry = ParseJson(dir.Read(keys_name)).value()[0];
  EXPECT_EQ(entry["name"], "ERP");

  const std::string nonce = "00112233445566778899aabbccddeeff";
  const std::string sig =
      Base64Encode(Ed25519Sign(SeedFromPem(pem), SignedMessage(nonce, "https://a")).value());
  EXPECT_TRUE(VerifyAuth(keys, id.value(), nonce, "https://a", sig));

#ifndef _WIN32
  auto mode = [&](const std::string& name) {
    return fs::status(fs::path(dir.path()) / name).permissions() & fs::perms::all;
  };
  EXPECT_EQ(mode(pem_name), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(mode(keys_name),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
#endif
}

TEST(KeygenTest, TwoRunsMakeDifferentKeys) {
  testing::TempDir dir;
  Result<std::string> a = GenKeys(testing::SystemEnv(), dir.path()),
                      b = GenKeys(testing::SystemEnv(), dir.path());
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a.value(), b.value());
  EXPECT_NE(SeedFromPem(dir.Read("corvane-" + a.value() + ".private.pem")),
            SeedFromPem(dir.Read("corvane-" + b.value() + ".private.pem")));
}

TEST(KeygenTest, MissingFolderWritesNothing) {
  testing::TempDir dir;
  const std::string folder = dir.path() + "/no/such/folder";
  Result<std::string> id = GenKeys(testing::SystemEnv(), folder);
  ASSERT_FALSE(id.ok());
  EXPECT_NE(id.error().message.find("no/such/folder"), std::string::npos) << id.error().message;
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0);
}

TEST(KeygenTest, ReportTexts) {
  EXPECT_EQ(GenKeysReport("keys", Result<std::string>(std::string("0a1b2c3d"))),
            "Claves generadas en:\nkeys\n\nID de clave: 0a1b2c3d\n\n"
            "• corvane-0a1b2c3d.private.pem  → servidor del ERP (SECRETO)\n"
            "• corvane-0a1b2c3d.trusted_keys.json → copiar como trusted_keys.json junto a Corvane.exe");
  EXPECT_EQ(GenKeysReport("x", Result<std::string>(MakeError("open x/y: No such file or directory"))),
            "Error generando claves: open x/y: No such file or directory");
}

}  // namespace
}  // namespace corvane::security
