#include "server/clients.h"

#include <gtest/gtest.h>

#include "security/origin_policy.h"
#include "testing/fake_platform.h"
#include "testing/system_env.h"
#include "testing/test_connection.h"

namespace corvane::server {
namespace {

// Clients whose events are filtered as the agent filters them, over a real
// policy and store.
struct Shop {
  Shop() {
    dir.Write("origins.json", R"({"allowed":{"https://yes.example":true,"https://no.example":false}})");
    store.Load(dir.path());
    clients.SetEventFilter(
        [this](const Connection& c) { return c.authed || policy.AllowedWithoutAsking(c.origin); });
  }
  std::shared_ptr<testing::TestConnection> Open(const std::string& origin) {
    auto c = std::make_shared<testing::TestConnection>(origin);
    clients.Add(c);
    return c;
  }
  testing::TempDir dir;
  testing::FakeDialogs dialogs;
  security::OriginStore store{testing::SystemEnv(), dialogs};
  config::Config cfg = [] {
    config::Config c;
    c.AllowedOrigins = {"https://*.shop.example"};
    return c;
  }();
  security::OriginPolicy policy{cfg, store};
  Clients clients;
};

TEST(ClientsTest, EventsReachOnlyPagesLetIn) {
  Shop shop;
  struct Case {
    const char* origin;
    bool authed;
    bool hears;
  } cases[] = {
      {"https://yes.example", false, true},        // a stored Yes
      {"https://caja.shop.example", false, true},  // a configured pattern
      {"http://localhost:8080", false, true},      // this machine
      {"", false, true},                           // no origin: a local program
      {"https://no.example", false, false},        // a stored No
      {"https://new.example", false, false},       // never asked
      {"https://new.example", true, true},         // signed auth, or let in by the gate
      {"http://bad:port", false, false},           // no valid origin
  };
  std::vector<std::shared_ptr<testing::TestConnection>> conns;
  for (const Case& c : cases) {
    conns.push_back(shop.Open(c.origin));
    conns.back()->authed = c.authed;
  }
  shop.clients.Broadcast(Json{{"event", "job"}, {"printer", "net:10.0.0.9:9100"}});
  for (std::size_t i = 0; i < conns.size(); ++i) {
    EXPECT_EQ(conns[i]->sent().size(), cases[i].hears ? 1u : 0u) << cases[i].origin << " " << cases[i].authed;
  }
  EXPECT_TRUE(shop.dialogs.boxes().empty());
}

TEST(ClientsTest, APageLetInLaterHearsFromThenOn) {
  Shop shop;
  auto waiting = shop.Open("https://new.example");
  auto other = shop.Open("https://new.example");
  shop.clients.Broadcast(Json{{"event", "job"}, {"n", 1}});
  // Another connection of the same site gets a Yes: both hear what follows.
  shop.dialogs.QueueAnswer(true);
  ASSERT_TRUE(shop.policy.Allowed("https://new.example", true));
  shop.clients.Broadcast(Json{{"event", "job"}, {"n", 2}});
  for (const auto& c : {waiting, other}) {
    ASSERT_EQ(c->sent().size(), 1u);
    EXPECT_EQ(c->sent()[0], "{\"event\":\"job\",\"n\":2}\n");
  }
  // Forgetting the site in the tray does not cut off a page already hearing.
  shop.store.Remove("https://new.example");
  shop.clients.Broadcast(Json{{"event", "job"}, {"n", 3}});
  EXPECT_EQ(waiting->sent().size(), 2u);
}

TEST(ClientsTest, WithoutAFilterEveryConnectionHears) {
  Clients clients;
  auto a = std::make_shared<testing::TestConnection>("https://anyone.example");
  clients.Add(a);
  clients.Broadcast(Json{{"event", "job"}});
  EXPECT_EQ(a->sent().size(), 1u);
}

}  // namespace
}  // namespace corvane::server
