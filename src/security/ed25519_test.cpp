#include "security/ed25519.h"

#include <gtest/gtest.h>

namespace corvane::security {
namespace {

std::string Unhex(const std::string& h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

struct Vector {
  const char* seed;
  const char* public_key;
  const char* message;
  const char* signature;
};

// RFC 8032 section 7.1, tests 1 to 3.
const Vector kVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
     "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
     "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
     "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(Ed25519Test, KnownAnswers) {
  for (const Vector& v : kVectors) {
    const std::string seed = Unhex(v.seed), pub = Unhex(v.public_key), msg = Unhex(v.message),
                      sig = Unhex(v.signature);
    Result<std::string> derived = Ed25519PublicKey(seed);
    ASSERT_TRUE(derived.ok()) << derived.error().message;
    EXPECT_EQ(derived.value(), pub);
    Result<std::string> signed_msg = Ed25519Sign(seed, msg);
    ASSERT_TRUE(signed_msg.ok()) << signed_msg.error().message;
    EXPECT_EQ(signed_msg.value(), sig);
    EXPECT_TRUE(Ed25519Verify(pub, msg, sig));
  }
}

TEST(Ed25519Test, RejectsWhatDoesNotVerify) {
  const Vector& v = kVectors[1];
  const std::string pub = Unhex(v.public_key), msg = Unhex(v.message), sig = Unhex(v.signature);
  std::string flipped = sig;
  flipped[10] ^= 1;
  std::string other_key = pub;
  other_key[0] ^= 1;
  // S + L: the same signature in a non-canonical form (RFC 8032 5.1.7).
  const std::string l = Unhex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  std::string malleable = sig;
  int carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const int sum = static_cast<unsigned char>(malleable[32 + i]) + static_cast<unsigned char>(l[i]) + carry;
    malleable[32 + i] = static_cast<char>(sum & 0xFF);
    carry = sum >> 8;
  }
  struct Case {
    const char* name;
    std::string key, message, signature;
  } cases[] = {
      {"other message", pub, msg + "x", sig},
      {"flipped bit", pub, msg, flipped},
      {"other key", other_key, msg, sig},
      {"short signature", pub, msg, sig.substr(0, 63)},
      {"long signature", pub, msg, sig + "x"},
      {"short key", pub.substr(0, 31), msg, sig},
      {"long key", pub + "x", msg, sig},
      {"non-canonical S", pub, msg, malleable},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) EXPECT_FALSE(Ed25519Verify(c.key, c.message, c.signature)) << c.name;
}

TEST(Ed25519Test, SeedOfWrongSize) {
  EXPECT_FALSE(Ed25519PublicKey(std::string(31, 'a')).ok());
  EXPECT_FALSE(Ed25519Sign(std::string(33, 'a'), "m").ok());
}

}  // namespace
}  // namespace corvane::security
