/*
 * Checks Subscribe on single connections and the broadcaster on several sharing fake printers. The
 * Subscribe tests look at the keys and targets left in subs. Two of the broadcaster tests call
 * Tick by hand on the test's thread, so each status change is followed by exactly one tick and the
 * events can be counted; the last one starts the real loop and waits for its first event.
 */
#include "server/subscriptions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/fake_printers.h"
#include "testing/test_connection.h"

namespace corvane::server {
namespace {

// Takes smu, as Subscribe and Tick do around subs.
std::vector<std::string> Keys(Connection& c) {
  std::lock_guard<std::mutex> lock(c.smu);
  std::vector<std::string> keys;
  for (const auto& entry : c.subs) keys.push_back(entry.first);
  return keys;
}

TEST(SubscribeTest, ReplacesTheWholeSet) {
  struct Case {
    const char* params;
    bool ok;
    std::vector<std::string> keys;  // after the call, starting from {"win:old"}
  } cases[] = {
      {R"({"printers":["EPSON","epson"]})", true, {"win:epson"}},
      {R"({"printers":[{"host":"10.0.0.5"},{"host":"10.0.0.5","port":9100},"Caja"]})",
       true,
       {"net:10.0.0.5:9100", "win:caja"}},
      {R"({"printers":[null]})", true, {"win:"}},
      {R"({"printers":[]})", true, {}},
      {R"({"printers":null})", true, {}},
      {R"({})", true, {}},
      {"null", true, {}},
      {R"({"PRINTERS":["A"]})", true, {"win:a"}},
      {"", false, {"win:old"}},
      {R"({"printers":"EPSON"})", false, {"win:old"}},
      {R"({"printers":["A",5]})", false, {"win:old"}},
      {R"([])", false, {"win:old"}},
  };
  for (const auto& c : cases) {
    testing::TestConnection conn;
    // Each row starts from one known subscription, which tells a replaced set from an untouched
    // one.
    ASSERT_TRUE(Subscribe(conn, R"({"printers":["old"]})").ok());
    Result<Json> r = Subscribe(conn, c.params);
    EXPECT_EQ(r.ok(), c.ok) << c.params;
    if (r.ok()) {
      EXPECT_EQ(r.value(), Json(true));
    }
    // Checked after failures too: in ["A",5] the first entry is readable, yet "win:a" must not be
    // stored.
    EXPECT_EQ(Keys(conn), c.keys) << c.params;
  }
}

TEST(SubscribeTest, LaterTargetWithTheSameKeyWins) {
  testing::TestConnection conn;
  ASSERT_TRUE(Subscribe(conn, R"({"printers":["EPSON","epson"]})").ok());
  std::lock_guard<std::mutex> lock(conn.smu);
  // The key is lower-cased but the target keeps its spelling, so Name shows which of the two
  // entries was kept.
  EXPECT_EQ(conn.subs.at("win:epson").Name, "epson");
}

// Parses everything sent to the connection so far, so the event counts in the tests below are
// running totals.
std::vector<Json> Events(testing::TestConnection& c) {
  std::vector<Json> out;
  for (const std::string& s : c.sent()) {
    EXPECT_EQ(s.back(), '\n');
    out.push_back(ParseJson(s).value());
  }
  return out;
}

TEST(StatusBroadcasterTest, SendsChangesOnlyToSubscribers) {
  Clients clients;
  testing::FakePrinters printers;
  StatusBroadcaster broadcaster(clients, printers);
  auto a = std::make_shared<testing::TestConnection>();
  auto b = std::make_shared<testing::TestConnection>();
  auto idle = std::make_shared<testing::TestConnection>();
  clients.Add(a);
  clients.Add(b);
  clients.Add(idle);

  // No subscriptions: nothing probed.
  broadcaster.Tick();
  EXPECT_TRUE(printers.TakeProbes().empty());

  ASSERT_TRUE(Subscribe(*a, R"({"printers":["EPSON","Caja"]})").ok());
  // Spelled differently from a's "EPSON" but with the same key, so a and b fall into one group.
  ASSERT_TRUE(Subscribe(*b, R"({"printers":["epson"]})").ok());
  broadcaster.Tick();
  std::vector<std::string> probes = printers.TakeProbes();
  std::sort(probes.begin(), probes.end());
  EXPECT_EQ(probes, (std::vector<std::string>{"win:caja", "win:epson"}));  // one probe per printer
  ASSERT_EQ(Events(*a).size(), 2u);
  ASSERT_EQ(Events(*b).size(), 1u);
  // One probe, one event for both: named as one of the subscribers spelled
  // it (which one depends on the order connections are visited in).
  Json want = ParseJson(R"({"event":"printer.status","status":{"printer":"EPSON","state":"ok",)"
                        R"("online":true,"warning":"","detail":""}})")
                  .value();
  if (Events(*b)[0]["status"]["printer"] == "epson") want["status"]["printer"] = "epson";
  EXPECT_EQ(Events(*b)[0], want);
  const std::vector<Json> a_events = Events(*a);
  // Searched for rather than indexed, because a also has the event for "Caja".
  EXPECT_NE(std::find(a_events.begin(), a_events.end(), want), a_events.end());
  EXPECT_TRUE(idle->sent().empty());

  // Unchanged: nothing. A detail alone: nothing. A warning: both subscribers.
  broadcaster.Tick();
  // The signature stays "ok|", as the detail is not part of it.
  printers.SetStatus("win:epson", "ok", "otro detalle");
  broadcaster.Tick();
  EXPECT_EQ(Events(*a).size(), 2u);
  // The signature goes from "ok|" to "ok|paper_low", so a and b each get one more event.
  printers.SetStatus("win:epson", "ok", "", "paper_low");
  broadcaster.Tick();
  ASSERT_EQ(Events(*a).size(), 3u);
  ASSERT_EQ(Events(*b).size(), 2u);
  EXPECT_EQ(Events(*b)[1]["status"]["warning"], "paper_low");

  // A newcomer to an unchanged printer gets nothing until the next change.
  auto late = std::make_shared<testing::TestConnection>();
  clients.Add(late);
  ASSERT_TRUE(Subscribe(*late, R"({"printers":["EPSON"]})").ok());
  broadcaster.Tick();
  // The last signature is kept per printer, not per connection, so a new subscriber does not
  // trigger a send.
  EXPECT_TRUE(late->sent().empty());
  printers.SetStatus("win:epson", "paper_out");
  broadcaster.Tick();
  EXPECT_EQ(Events(*late).size(), 1u);
  EXPECT_EQ(Events(*b).size(), 3u);

  // Back to the first state: a change again.
  printers.SetStatus("win:epson", "ok");
  // Only the last signature sent is compared, so returning to "ok|" after "paper_out|" counts as a
  // change although it was sent before.
  broadcaster.Tick();
  EXPECT_EQ(Events(*b).size(), 4u);

  // An empty list stops one connection's events only; a gone connection none.
  ASSERT_TRUE(Subscribe(*b, R"({"printers":[]})").ok());
  clients.Remove(late.get());
  printers.SetStatus("win:epson", "offline");
  broadcaster.Tick();
  EXPECT_EQ(Events(*b).size(), 4u);
  EXPECT_EQ(Events(*late).size(), 2u);
  // Two first events, then paper_low, paper_out, ok and offline make six for a, which stayed
  // subscribed throughout.
  EXPECT_EQ(Events(*a).size(), 6u);
}

TEST(StatusBroadcasterTest, FailedWriteDoesNotStopTheTick) {
  Clients clients;
  testing::FakePrinters printers;
  StatusBroadcaster broadcaster(clients, printers);
  auto broken = std::make_shared<testing::TestConnection>();
  auto fine = std::make_shared<testing::TestConnection>();
  // This connection refuses its writes; it shares a group with fine, so both are served from the
  // same event.
  broken->set_accept(false);
  clients.Add(broken);
  clients.Add(fine);
  ASSERT_TRUE(Subscribe(*broken, R"({"printers":["A"]})").ok());
  ASSERT_TRUE(Subscribe(*fine, R"({"printers":["A"]})").ok());
  broadcaster.Tick();
  EXPECT_EQ(fine->sent().size(), 1u);
}

TEST(StatusBroadcasterTest, LoopTicksOnItsOwn) {
  Clients clients;
  testing::FakePrinters printers;
  auto conn = std::make_shared<testing::TestConnection>();
  clients.Add(conn);
  ASSERT_TRUE(Subscribe(*conn, R"({"printers":["A"]})").ok());
  // Declared after clients, printers and conn, so it is destroyed first and its destructor joins
  // the thread while they still exist.
  StatusBroadcaster broadcaster(clients, printers);
  broadcaster.Start(std::chrono::milliseconds(10));
  // Polls for up to 500 * 10 ms, about 5 s, and stops at the first event.
  for (int i = 0; i < 500 && conn->sent().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Still one event however many ticks have run, because the status has not changed.
  EXPECT_EQ(conn->sent().size(), 1u);
}

}  // namespace
}  // namespace corvane::server
