/*
 * Tests the origin gate, the auth method and the access.state answers on test connections.
 * Scripted dialogs stand in for the user, and the number of boxes they record shows whether a
 * question was asked. Signatures are made from fixed seeds over the connection's own challenge and
 * origin, so Auth runs its real verification.
 */
#include "server/access.h"

#include <gtest/gtest.h>

#include "security/ed25519.h"
#include "testing/fake_platform.h"
#include "testing/system_env.h"
#include "testing/test_connection.h"
#include "util/base64.h"

namespace corvane::server {
namespace {

// A policy with no patterns over a store in a folder of its own.
struct Gate {
  // The body runs once all members exist, so the answer is queued and the store loaded before a
  // test can use the policy.
  explicit Gate(bool answer) {
    dialogs.QueueAnswer(answer);
    store.Load(dir.path());
  }
  testing::TempDir dir;
  // Declaration order matters from here: store is built with dialogs and policy with store, and
  // members are constructed from top to bottom.
  testing::FakeDialogs dialogs;
  security::OriginStore store{testing::SystemEnv(), dialogs};
  security::OriginPolicy policy{config::Config{}, store};
};

TEST(AuthorizeTest, AuthorisesOnceAndAsksOnce) {
  Gate gate(true);
  testing::TestConnection conn("https://pos.example");
  EXPECT_TRUE(Authorize(conn, gate.policy).ok());
  EXPECT_TRUE(conn.authed);
  // Removing the stored answer does not touch an authorised connection.
  gate.store.Remove("https://pos.example");
  EXPECT_TRUE(Authorize(conn, gate.policy).ok());
  // Still one box: the second call returned on authed and never reached the policy, though the
  // stored answer was gone.
  EXPECT_EQ(gate.dialogs.boxes().size(), 1u);
}

TEST(AuthorizeTest, RefusalNamesTheOriginAndIsRemembered) {
  Gate gate(false);
  testing::TestConnection conn("https://pos.example");
  Status st = Authorize(conn, gate.policy);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.message(), "sitio no autorizado: https://pos.example");
  EXPECT_FALSE(conn.authed);
  // The stored No answers the next request without a question.
  EXPECT_EQ(Authorize(conn, gate.policy).message(), "sitio no autorizado: https://pos.example");
  // The count stays at one, which shows that the second refusal came from the store.
  EXPECT_EQ(gate.dialogs.boxes().size(), 1u);
}

TEST(AuthTest, Params) {
  const std::string seed(32, '\x05');
  const std::string nonce = "00112233445566778899aabbccddeeff";
  const std::string origin = "https://pos.example";
  security::TrustedKeys keys{{"k1", security::Ed25519PublicKey(seed).value()}};
  // The signed text is written out by hand and not built with SignedMessage, so a change to its
  // format makes the valid cases fail.
  const std::string sig = Base64Encode(security::Ed25519Sign(seed, nonce + "|" + origin).value());
  // A null error with json_error false means success; with json_error true only the "json: "
  // prefix is checked. In the size cases the JSON around the padding takes 126 bytes, 88 of them
  // the signature: 4096 spaces give 4222 bytes, over the limit, while 3970 give exactly 4096,
  // which still passes.
  struct Case {
    const char* name;
    std::string params;
    const char* error;  // nullptr: success
    bool json_error;    // the JSON reader's error, whatever its wording
  } cases[] = {
      {"valid", R"({"keyId":"k1","signature":")" + sig + R"("})", nullptr, false},
      {"keys any case", R"({"KEYID":"k1","Signature":")" + sig + R"("})", nullptr, false},
      {"absent params", "", nullptr, true},
      {"params null", "null", "firma no válida", false},
      {"params empty object", "{}", "firma no válida", false},
      {"unknown key", R"({"keyId":"k2","signature":")" + sig + R"("})", "firma no válida", false},
      {"params an array", "[]", nullptr, true},
      {"keyId a number", R"({"keyId":1,"signature":")" + sig + R"("})", nullptr, true},
      {"signature an object", R"({"keyId":"k1","signature":{}})", nullptr, true},
      // Refused unread, valid or not: any page may send it.
      {"params too large",
       R"({"keyId":"k1","signature":")" + sig + R"(","pad":")" + std::string(4096, ' ') + R"("})",
       "auth: parámetros demasiado grandes (4222 bytes; máximo 4096)", false},
      {"params at the limit",
       R"({"keyId":"k1","signature":")" + sig + R"(","pad":")" + std::string(3970, ' ') + R"("})", nullptr,
       false},
  };
  for (const auto& c : cases) {
    // A new connection for each case, so authed starts false and one case's success cannot hide
    // another's failure.
    testing::TestConnection conn(origin, nonce);
    Result<Json> r = Auth(conn, c.params, keys);
    if (c.error == nullptr && !c.json_error) {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message;
      EXPECT_EQ(r.value(), Json(true));
      EXPECT_TRUE(conn.authed) << c.name;
      continue;
    }
    ASSERT_FALSE(r.ok()) << c.name;
    if (c.error != nullptr) {
      EXPECT_EQ(r.error().message, c.error) << c.name;
    }
    if (c.json_error) {
      // rfind with position 0 matches only at the start of the message, so this tests for a
      // prefix.
      EXPECT_EQ(r.error().message.rfind("json: ", 0), 0u) << c.name << ": " << r.error().message;
    }
    EXPECT_FALSE(conn.authed) << c.name;
  }
}

TEST(AccessStateTest, SaysWhereTheOriginStandsWithoutAsking) {
  testing::TempDir dir;
  // One stored Yes and one stored No; the other origins in the table must be settled by the policy
  // or come out as "ask".
  dir.Write("origins.json", R"({"allowed": {"https://yes.example": true, "https://no.example": false}})");
  testing::FakeDialogs dialogs;
  security::OriginStore store{testing::SystemEnv(), dialogs};
  store.Load(dir.path());
  config::Config cfg;
  cfg.AllowedOrigins = {"https://*.shop.example"};
  security::OriginPolicy policy{cfg, store};
  const struct {
    const char* origin;
    const char* state;
  } cases[] = {
      {"https://yes.example", "allowed"},
      {"https://no.example", "refused"},
      {"https://new.example", "ask"},
      {"https://till.shop.example", "allowed"},
      {"", "allowed"},
      {"http://localhost:8080", "allowed"},
      {"not a uri\x01", "refused"},
  };
  for (const auto& c : cases) {
    testing::TestConnection conn(c.origin);
    EXPECT_EQ(AccessState(conn, policy), c.state) << c.origin;
  }
  // Checked after the whole table, "ask" case included: reporting that a question would come must
  // not open it.
  EXPECT_TRUE(dialogs.boxes().empty());

  // A connection let in by the gate or by a signature says so, whatever its origin.
  testing::TestConnection gated("https://new.example");
  // Sets the flag directly, as Authorize would, on an origin that gave "ask" in the table.
  gated.authed = true;
  EXPECT_EQ(AccessState(gated, policy), "allowed");
  const std::string seed(32, '\x07');
  const std::string nonce = "00112233445566778899aabbccddeeff";
  security::TrustedKeys keys{{"k1", security::Ed25519PublicKey(seed).value()}};
  // The store holds a No for this origin, so "signed" below shows that the signature outranks the
  // stored refusal.
  testing::TestConnection signed_conn("https://no.example", nonce);
  const std::string sig = Base64Encode(security::Ed25519Sign(seed, nonce + "|https://no.example").value());
  ASSERT_TRUE(Auth(signed_conn, R"({"keyId":"k1","signature":")" + sig + R"("})", keys).ok());
  EXPECT_EQ(AccessState(signed_conn, policy), "signed");
}

TEST(AuthTest, FailureLeavesAnAuthorisedConnectionAuthorised) {
  // With no keys, no key ID can be found and Auth must fail. It writes the flags only on success,
  // so authed keeps the value set here.
  security::TrustedKeys keys;
  testing::TestConnection conn("https://pos.example");
  conn.authed = true;
  Result<Json> r = Auth(conn, R"({"keyId":"k","signature":""})", keys);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "firma no válida");
  EXPECT_TRUE(conn.authed);
}

}  // namespace
}  // namespace corvane::server
