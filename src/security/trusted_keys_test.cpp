/*
 * Tests how key files are merged, which folder wins, what text is signed and which signatures
 * pass. Keys come from two fixed seeds, so each expected map can be computed instead of stored.
 * The merge and verification tests run tables of cases, while the folder tests write real files
 * into a temporary directory and read them through LoadKeys.
 */
#include "security/trusted_keys.h"

#include <gtest/gtest.h>

#include "security/ed25519.h"
#include "testing/fake_platform.h"
#include "testing/system_env.h"
#include "util/base64.h"

namespace corvane::security {
namespace {

// Ed25519 derives the public key from the seed alone, so these fixed seeds give the same keys on
// every run.
const std::string kSeedA(32, '\x01');
const std::string kSeedB(32, '\x02');

std::string PublicB64(const std::string& seed) { return Base64Encode(Ed25519PublicKey(seed).value()); }

// Nothing is escaped here, so id and public_key must hold no quote or backslash.
std::string KeyEntry(const std::string& id, const std::string& public_key) {
  return R"({"id":")" + id + R"(","name":"ERP","public_key":")" + public_key + R"("})";
}

TEST(TrustedKeysTest, MergeRules) {
  const std::string a = PublicB64(kSeedA), b = PublicB64(kSeedB);
  const std::string a_raw = Ed25519PublicKey(kSeedA).value(), b_raw = Ed25519PublicKey(kSeedB).value();
  std::string unpadded = a;
  // 32 bytes encode to 44 characters ending in one "="; dropping it leaves all the key's data but
  // breaks the padding.
  unpadded.pop_back();  // 43 characters
  // Both are well-formed Base64 of 44 characters, as a 32-byte key's text is, so only the decoded
  // size gives them away.
  const std::string k31 = Base64Encode(std::string(31, 'k')), k33 = Base64Encode(std::string(33, 'k'));
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    TrustedKeys want;
  } cases[] = {
      {"one key", "[" + KeyEntry("k1", a) + "]", true, {{"k1", a_raw}}},
      {"later replaces earlier",
       "[" + KeyEntry("k1", a) + "," + KeyEntry("k1", b) + "]",
       true,
       {{"k1", b_raw}}},
      {"bad keys skipped, others kept",
       "[" + KeyEntry("u", unpadded) + "," + KeyEntry("s", k31) + "," + KeyEntry("l", k33) + "," +
           KeyEntry("x", "!!!") + "," + KeyEntry("k2", b) + "]",
       true,
       {{"k2", b_raw}}},
      {"keys case-insensitive", R"([{"ID":"k1","Public_Key":")" + a + R"("}])", true, {{"k1", a_raw}}},
      {"no id is the empty id", R"([{"public_key":")" + a + R"("}])", true, {{"", a_raw}}},
      {"null element counts for nothing", "[null," + KeyEntry("k1", a) + "]", true, {{"k1", a_raw}}},
      {"null file", "null", true, {}},
      {"empty array", "[]", true, {}},
      {"object, not array", KeyEntry("k1", a), false, {}},
      {"element not an object", "[" + KeyEntry("k1", a) + ",7]", false, {}},
      {"id of wrong type spoils the file",
       "[" + KeyEntry("k1", a) + R"(,{"id":5,"public_key":")" + b + R"("}])",
       false,
       {}},
      {"not JSON", "[" + KeyEntry("k1", a), false, {}},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty map. Where a good k1 entry stands before a bad element, an
    // empty result shows that k1 was not stored before the failure was found.
    TrustedKeys keys;
    Status st = MergeTrustedKeys(keys, c.text);
    EXPECT_EQ(st.ok(), c.ok) << c.name;
    EXPECT_EQ(keys, c.want) << c.name;
  }
}

TEST(TrustedKeysTest, DataFolderReplacesExecutableFolder) {
  testing::TempDir dir;
  // The shared ID has a different seed in each folder, so the key found under it tells which file
  // was merged last.
  dir.Write("exe/trusted_keys.json", "[" + KeyEntry("shared", PublicB64(kSeedA)) + "," +
                                         KeyEntry("exe-only", PublicB64(kSeedA)) + "]");
  dir.Write("data/trusted_keys.json", "[" + KeyEntry("shared", PublicB64(kSeedB)) + "," +
                                          KeyEntry("data-only", PublicB64(kSeedB)) + "]");
  TrustedKeys keys;
  LoadKeys(testing::SystemEnv(), keys, dir.path() + "/exe", dir.path() + "/data");
  // The size is asserted first because operator[] below would insert an empty value for a missing
  // ID.
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys["shared"], Ed25519PublicKey(kSeedB).value());
  EXPECT_EQ(keys["exe-only"], Ed25519PublicKey(kSeedA).value());
  EXPECT_EQ(keys["data-only"], Ed25519PublicKey(kSeedB).value());
}

TEST(TrustedKeysTest, UnusableFilesAreSkipped) {
  testing::TempDir dir;
  dir.Write("exe/trusted_keys.json", "{\"not\":\"an array\"}");
  dir.Write("data/trusted_keys.json", "[" + KeyEntry("k", PublicB64(kSeedA)) + "]");
  TrustedKeys keys;
  // The first file is valid JSON but not an array, and the second does not exist. LoadKeys returns
  // nothing, so the untouched map is the only evidence that both were passed over.
  LoadKeys(testing::SystemEnv(), keys, dir.path() + "/exe", dir.path() + "/missing");
  EXPECT_TRUE(keys.empty());
  LoadKeys(testing::SystemEnv(), keys, dir.path() + "/exe", dir.path() + "/data");
  EXPECT_EQ(keys.size(), 1u);
}

TEST(TrustedKeysTest, SignedMessage) {
  EXPECT_EQ(SignedMessage("0123456789abcdef0123456789abcdef", "https://pos.example"),
            "0123456789abcdef0123456789abcdef|https://pos.example");
  EXPECT_EQ(SignedMessage("0123456789abcdef0123456789abcdef", ""), "0123456789abcdef0123456789abcdef|");
}

TEST(TrustedKeysTest, VerifyAuth) {
  const std::string nonce = "00112233445566778899aabbccddeeff";
  const std::string origin = "https://pos.example";
  // k2 is trusted too but did not sign, so the "other trusted key" case fails on the signature and
  // not on the lookup.
  TrustedKeys keys{{"k1", Ed25519PublicKey(kSeedA).value()}, {"k2", Ed25519PublicKey(kSeedB).value()}};
  // Signs msg exactly as given, which lets the "no origin" case spell out its text by hand and pin
  // the trailing "|".
  auto sign = [](const std::string& seed, const std::string& msg) {
    return Base64Encode(Ed25519Sign(seed, msg).value());
  };
  // A 64-byte signature encodes to 88 characters ending in "==", so the "unpadded" case keeps the
  // first 86.
  const std::string good = sign(kSeedA, SignedMessage(nonce, origin));
  struct Case {
    const char* name;
    std::string key_id, nonce, origin, signature;
    bool ok;
  } cases[] = {
      {"valid", "k1", nonce, origin, good, true},
      {"no origin", "k1", nonce, "", sign(kSeedA, nonce + "|"), true},
      {"key IDs are exact", "K1", nonce, origin, good, false},
      {"unknown key", "k3", nonce, origin, good, false},
      {"other trusted key", "k2", nonce, origin, good, false},
      {"other origin", "k1", nonce, "https://evil.example", good, false},
      {"other challenge", "k1", "ffeeddccbbaa99887766554433221100", origin, good, false},
      {"unpadded", "k1", nonce, origin, good.substr(0, 86), false},
      {"line breaks are skipped", "k1", nonce, origin, good.substr(0, 40) + "\r\n" + good.substr(40), true},
      {"not base64", "k1", nonce, origin, "***", false},
      {"empty", "k1", nonce, origin, "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VerifyAuth(keys, c.key_id, c.nonce, c.origin, c.signature), c.ok) << c.name;
  }
}

TEST(TrustedKeysTest, UrlSafeBase64IsRefused) {
  const std::string origin = "https://pos.example";
  TrustedKeys keys{{"k1", Ed25519PublicKey(kSeedA).value()}};
  // Signatures are deterministic: take the first challenge whose signature
  // text holds a character that URL-safe Base64 writes differently.
  for (int i = 0; i < 100; ++i) {
    // 29 fixed characters and a three-digit number from 100 to 199 keep every challenge at 32
    // characters.
    const std::string nonce = "00112233445566778899aabbccdde" + std::to_string(100 + i);
    const std::string good = Base64Encode(Ed25519Sign(kSeedA, SignedMessage(nonce, origin)).value());
    // Without either character both alphabets give the same text, and the two expectations below
    // would contradict each other.
    if (good.find_first_of("+/") == std::string::npos) continue;
    std::string url_safe = good;
    for (char& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;
    EXPECT_TRUE(VerifyAuth(keys, "k1", nonce, origin, good));
    EXPECT_FALSE(VerifyAuth(keys, "k1", nonce, origin, url_safe));
    // One suitable signature is enough; the failure below is reached only when all 100 challenges
    // lack one.
    return;
  }
  FAIL() << "no signature with + or /";
}

}  // namespace
}  // namespace corvane::security
