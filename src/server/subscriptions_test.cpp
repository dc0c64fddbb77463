#include "server/subscriptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>

#include "testing/fake_printers.h"
#include "testing/test_connection.h"
#include "testing/wait_until.h"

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
  EXPECT_EQ(conn.subs.at("win:epson"), target::PrintTarget(target::SpoolerPrinter{"epson"}));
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

// Status events follow the same filter as job events.
TEST(StatusBroadcasterTest, AConnectionThatMayNotHearGetsNoStatus) {
  Clients clients;
  clients.SetEventFilter([](const Connection& c) { return c.origin != "https://refused.example"; });
  testing::FakePrinters printers;
  StatusBroadcaster broadcaster(clients, printers);
  auto heard = std::make_shared<testing::TestConnection>("https://pos.example");
  auto refused = std::make_shared<testing::TestConnection>("https://refused.example");
  for (const auto& c : {heard, refused}) {
    clients.Add(c);
    ASSERT_TRUE(Subscribe(*c, R"({"printers":["Caja"]})").ok());
  }
  broadcaster.Tick();
  EXPECT_EQ(Events(*heard).size(), 1u);
  EXPECT_TRUE(refused->sent().empty());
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
                        R"("online":true,"warning":"","detail":"","key":"win:epson"},"key":"win:epson"})")
                  .value();
  if (Events(*b)[0]["status"]["printer"] == "epson") want["status"]["printer"] = "epson";
  EXPECT_EQ(Events(*b)[0], want);
  const std::vector<Json> a_events = Events(*a);
  EXPECT_NE(std::find(a_events.begin(), a_events.end(), want), a_events.end());
  EXPECT_TRUE(idle->sent().empty());

  // Unchanged: nothing. A detail alone: nothing. A warning: both subscribers.
  broadcaster.Tick();
  printers.SetStatus("win:epson", "ok", "otro detalle");
  broadcaster.Tick();
  EXPECT_EQ(Events(*a).size(), 2u);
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
  EXPECT_TRUE(late->sent().empty());
  printers.SetStatus("win:epson", "paper_out");
  broadcaster.Tick();
  EXPECT_EQ(Events(*late).size(), 1u);
  EXPECT_EQ(Events(*b).size(), 3u);

  // Back to the first state: a change again.
  printers.SetStatus("win:epson", "ok");
  broadcaster.Tick();
  EXPECT_EQ(Events(*b).size(), 4u);

  // An empty list stops one connection's events only; a gone connection none.
  ASSERT_TRUE(Subscribe(*b, R"({"printers":[]})").ok());
  clients.Remove(late.get());
  printers.SetStatus("win:epson", "offline");
  broadcaster.Tick();
  EXPECT_EQ(Events(*b).size(), 4u);
  EXPECT_EQ(Events(*late).size(), 2u);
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

// Releases every held printer when a test ends, even early, so that the
// broadcaster (declared before it) is not left waiting on a probe.
struct ReleaseAtEnd {
  testing::FakePrinters& printers;
  ~ReleaseAtEnd() { printers.ReleaseAll(); }
};

std::string Subscription(const std::vector<std::string>& names) {
  Json list = Json::array();
  for (const std::string& n : names) list.push_back(n);
  Json params = Json::object();
  params["printers"] = list;
  return DumpCompact(params);
}

// Printer names prefix0, prefix1, ...
std::vector<std::string> Names(const char* prefix, int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    std::string name = prefix;
    name += std::to_string(i);
    names.push_back(std::move(name));
  }
  return names;
}

// The key of the spooler printer name.
std::string Key(const std::string& name) { return target::TargetKey(target::SpoolerPrinter{name}); }

TEST(StatusBroadcasterTest, HeldProbeDoesNotDelayAnotherPrintersEvents) {
  Clients clients;
  testing::FakePrinters printers;
  StatusBroadcaster broadcaster(clients, printers);
  ReleaseAtEnd release{printers};
  auto crowd = std::make_shared<testing::TestConnection>();
  auto page = std::make_shared<testing::TestConnection>();
  clients.Add(crowd);
  clients.Add(page);
  // "A" comes first in a round: probed one after the other, it would hold up "B".
  ASSERT_TRUE(Subscribe(*crowd, R"({"printers":["A"]})").ok());
  ASSERT_TRUE(Subscribe(*page, R"({"printers":["B"]})").ok());
  printers.Hold("win:a");

  broadcaster.StartTick();
  ASSERT_TRUE(testing::WaitUntil([&] { return printers.waiting("win:a") == 1; }));
  ASSERT_TRUE(testing::WaitUntil([&] { return page->sent().size() == 1; }));
  printers.SetStatus("win:b", "paper_out");
  broadcaster.StartTick();
  ASSERT_TRUE(testing::WaitUntil([&] { return page->sent().size() == 2; }));
  EXPECT_EQ(Events(*page)[1]["status"]["state"], "paper_out");
  EXPECT_TRUE(crowd->sent().empty());

  printers.Release("win:a");
  ASSERT_TRUE(testing::WaitUntil([&] { return crowd->sent().size() == 1; }));
  EXPECT_EQ(Events(*crowd)[0]["status"]["printer"], "A");
  EXPECT_EQ(Events(*page).size(), 2u);
}

TEST(StatusBroadcasterTest, NoSecondProbeWhileOneRunsOrWaitsForASlot) {
  Clients clients;
  testing::FakePrinters printers;
  StatusBroadcaster broadcaster(clients, printers, /*max_probes=*/1);
  ReleaseAtEnd release{printers};
  auto conn = std::make_shared<testing::TestConnection>();
  clients.Add(conn);
  ASSERT_TRUE(Subscribe(*conn, R"({"printers":["A","B"]})").ok());
  printers.Hold("win:a");

  // "A" holds the only slot and "B" waits for it, through two more rounds.
  broadcaster.StartTick();
  ASSERT_TRUE(testing::WaitUntil([&] { return printers.waiting("win:a") == 1; }));
  broadcaster.StartTick();
  broadcaster.StartTick();
  // "C" joins the queue behind whatever those rounds left in it.
  ASSERT_TRUE(Subscribe(*conn, R"({"printers":["A","B","C"]})").ok());
  broadcaster.StartTick();
  EXPECT_EQ(printers.probes("win:a"), 1);
  printers.Release("win:a");
  ASSERT_TRUE(testing::WaitUntil([&] { return printers.probes("win:c") == 1; }));
  EXPECT_EQ(printers.TakeProbes(), (std::vector<std::string>{"win:a", "win:b", "win:c"}));
  EXPECT_TRUE(testing::WaitUntil([&] { return conn->sent().size() == 3; }));
}

TEST(StatusBroadcasterTest, BoundsTheProbesAtOnce) {
  struct Case {
    std::size_t max_probes;
    int printers;
  } cases[] = {{3, 7}, {kMaxStatusProbes, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_probes);
    Clients clients;
    testing::FakePrinters printers;
    StatusBroadcaster broadcaster(clients, printers, c.max_probes);
    ReleaseAtEnd release{printers};
    auto conn = std::make_shared<testing::TestConnection>();
    clients.Add(conn);
    const std::vector<std::string> names = Names("P", c.printers);
    ASSERT_TRUE(Subscribe(*conn, Subscription(names)).ok());
    for (const std::string& n : names) printers.Hold(Key(n));

    broadcaster.StartTick();
    // Released one at a time, each making room for the next.
    for (int released = 0; released < c.printers; ++released) {
      const int running = std::min<int>(c.max_probes, c.printers - released);
      ASSERT_TRUE(testing::WaitUntil([&] { return printers.probing() == running; }));
      const auto waiting = std::find_if(names.begin(), names.end(),
                                        [&](const std::string& n) { return printers.waiting(Key(n)) == 1; });
      ASSERT_NE(waiting, names.end());
      printers.Release(Key(*waiting));
      ASSERT_TRUE(testing::WaitUntil([&] { return conn->sent().size() == std::size_t(released) + 1; }));
    }
    EXPECT_EQ(printers.peak_probing(), int(c.max_probes));
    for (const std::string& n : names) EXPECT_EQ(printers.probes(Key(n)), 1) << n;
  }
}

// Printers over FakePrinters whose probes a test makes slow: a probe of a
// printer marked slow moves the broadcaster's clock on by two seconds.
class TimedPrinters final : public printer::Printers {
 public:
  explicit TimedPrinters(testing::FakePrinters& inner) : inner_(inner) {}

  void SetSlow(const std::set<std::string>& keys) {
    std::lock_guard<std::mutex> lock(mu_);
    slow_ = keys;
  }
  StatusBroadcaster::SteadyNow Now() {
    return [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms_.load())); };
  }

  printer::PrinterStatus Probe(const target::PrintTarget& target) override {
    printer::PrinterStatus s = inner_.Probe(target);
    std::lock_guard<std::mutex> lock(mu_);
    if (slow_.count(target::TargetKey(target)) != 0) ms_ += 2000;
    return s;
  }
  Status Send(const target::PrintTarget& target, const std::string& job_name,
              const std::string& data) override {
    return inner_.Send(target, job_name, data);
  }

 private:
  testing::FakePrinters& inner_;
  std::mutex mu_;
  std::set<std::string> slow_;
  std::atomic<std::int64_t> ms_{0};
};

TEST(StatusBroadcasterTest, QuickPrintersTakeTheSlotBeforeSlowOnes) {
  Clients clients;
  testing::FakePrinters fake;
  TimedPrinters printers(fake);
  // One slot: every round's probes queue for it, one after the other.
  StatusBroadcaster broadcaster(clients, printers, /*max_probes=*/1, printers.Now());
  auto conn = std::make_shared<testing::TestConnection>();
  clients.Add(conn);
  struct Round {
    std::vector<std::string> subscribed;
    std::set<std::string> slow;      // printers whose probes take long this round
    std::vector<std::string> order;  // of the round's probes
  } rounds[] = {
      // Never probed: all quick, in the order of their keys.
      {{"A", "B", "Z"}, {"win:a", "win:b"}, {"win:a", "win:b", "win:z"}},
      // "A" and "B" were slow: "Z", quick, and "N", never probed, go first.
      {{"A", "B", "N", "Z"}, {"win:b"}, {"win:n", "win:z", "win:a", "win:b"}},
      // "A" was quick last time and is back among the quick ones.
      {{"A", "B", "N", "Z"}, {"win:b"}, {"win:a", "win:n", "win:z", "win:b"}},
  };
  for (const Round& r : rounds) {
    ASSERT_TRUE(Subscribe(*conn, Subscription(r.subscribed)).ok());
    printers.SetSlow(r.slow);
    broadcaster.Tick();
    EXPECT_EQ(fake.TakeProbes(), r.order);
  }
}

TEST(StatusBroadcasterTest, SlowPrintersLeaveASlotToQuickOnes) {
  Clients clients;
  testing::FakePrinters fake;
  TimedPrinters printers(fake);
  StatusBroadcaster broadcaster(clients, printers, /*max_probes=*/8, printers.Now());
  ReleaseAtEnd release{fake};
  auto crowd = std::make_shared<testing::TestConnection>();
  auto page = std::make_shared<testing::TestConnection>();
  clients.Add(crowd);
  clients.Add(page);
  const std::vector<std::string> names = Names("S", 8);
  std::set<std::string> keys;
  for (const std::string& n : names) keys.insert(Key(n));
  ASSERT_TRUE(Subscribe(*crowd, Subscription(names)).ok());
  printers.SetSlow(keys);
  broadcaster.Tick();  // now they are slow
  EXPECT_EQ(crowd->sent().size(), 8u);

  // The slow ones hold every slot they may; a quick printer still gets one.
  for (const std::string& k : keys) fake.Hold(k);
  broadcaster.StartTick();
  ASSERT_TRUE(testing::WaitUntil([&] { return fake.probing() == 7; }));
  ASSERT_TRUE(Subscribe(*page, R"({"printers":["Q"]})").ok());
  broadcaster.StartTick();
  EXPECT_TRUE(testing::WaitUntil([&] { return page->sent().size() == 1; }));
  EXPECT_EQ(fake.probing(), 7);
}

TEST(StatusBroadcasterTest, DestructionWaitsForProbesUnderWay) {
  Clients clients;
  testing::FakePrinters printers;
  auto conn = std::make_shared<testing::TestConnection>();
  clients.Add(conn);
  ASSERT_TRUE(Subscribe(*conn, R"({"printers":["A","B"]})").ok());
  printers.Hold("win:a");
  auto broadcaster = std::make_unique<StatusBroadcaster>(clients, printers, /*max_probes=*/1);
  ReleaseAtEnd release{printers};
  broadcaster->StartTick();
  ASSERT_TRUE(testing::WaitUntil([&] { return printers.waiting("win:a") == 1; }));

  std::thread destroy([&] { broadcaster.reset(); });
  printers.Release("win:a");
  destroy.join();
  // "A"'s probe ended and its event went out before the destructor returned.
  // "B" waited for the slot: dropped, unless its probe started before the
  // destructor began, and then it ended, event sent, before it returned.
  EXPECT_EQ(printers.probing(), 0);
  EXPECT_EQ(printers.probes("win:a"), 1);
  EXPECT_EQ(Events(*conn).size(), 1u + printers.probes("win:b"));
  EXPECT_EQ(Events(*conn)[0]["status"]["printer"], "A");
}

}  // namespace
}  // namespace corvane::server
