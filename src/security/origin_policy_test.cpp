/*
 * Runs the origin rules against a store kept in a temporary folder, with dialogs whose answers the
 * tests choose. Configuration, stored file and queued answers are set up first, then the tests
 * compare the verdict, the number of questions shown and what was saved. The last two tests use
 * dialogs that hold a question open, to show what other threads can do while one request keeps the
 * store's question lock.
 */
#include "security/origin_policy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "testing/fake_platform.h"
#include "testing/system_env.h"

namespace corvane::security {
namespace {

// One row of the table. A fresh folder, store and policy are built for it, so no row sees an
// answer stored by another.
struct PolicyCase {
  const char* name;
  std::vector<std::string> patterns;
  std::string stored;         // origins.json content, "" for none
  std::vector<bool> answers;  // what the user answers, in order
  std::string origin;
  // Passed to Allowed only; AllowedWithoutAsking is checked for the row whatever this says.
  bool ask;
  bool allowed;
  int questions;  // how many boxes were shown
};

TEST(OriginPolicyTest, RulesInOrder) {
  // Holds a No for a local host and for a site, so one file can show that the local rule and a
  // pattern both come before the stored answer.
  const std::string refused_local = R"({"allowed":{"http://localhost:1":false,"https://pos.example":false}})";
  const PolicyCase cases[] = {
      {"no origin", {}, "", {false}, "", true, true, 0},
      {"unparsable origin never asked", {}, "", {true}, "http://shop.example:80x", true, false, 0},
      {"unclosed bracket", {}, "", {true}, "http://[::1", true, false, 0},
      {"localhost any scheme and port", {}, "", {}, "ftp://localhost:21", true, true, 0},
      {"ipv4 loopback", {}, "", {}, "http://127.0.0.1:9", true, true, 0},
      {"ipv6 loopback", {}, "", {}, "https://[::1]:443", true, true, 0},
      {"ipv6 loopback without port", {}, "", {}, "https://[::1]", true, true, 0},
      {"local beats a stored refusal", {}, refused_local, {}, "http://localhost:1", true, true, 0},
      {"127.0.0.2 is not local", {}, "", {}, "http://127.0.0.2", true, false, 1},
      {"capital LOCALHOST is not local", {}, "", {}, "http://LOCALHOST", true, false, 1},
      {"pattern allows", {"https://*.example"}, "", {}, "https://pos.example", true, true, 0},
      {"pattern beats a stored refusal",
       {"https://*"},
       refused_local,
       {},
       "https://pos.example",
       true,
       true,
       0},
      {"malformed pattern skipped",
       {"https://[pos", "https://pos.*"},
       "",
       {},
       "https://pos.example",
       true,
       true,
       0},
      {"only malformed patterns", {"https://[pos"}, "", {false}, "https://pos.example", true, false, 1},
      {"stored refusal", {}, refused_local, {true}, "https://pos.example", true, false, 0},
      {"stored yes",
       {},
       R"({"allowed":{"https://pos.example":true}})",
       {},
       "https://pos.example",
       true,
       true,
       0},
      {"stored key is exact",
       {},
       R"({"allowed":{"https://pos.example":true}})",
       {false},
       "https://pos.example:443",
       true,
       false,
       1},
      {"no ask, no question", {}, "", {true}, "https://pos.example", false, false, 0},
      {"asked yes", {}, "", {true}, "https://pos.example", true, true, 1},
      {"asked no", {}, "", {false}, "https://pos.example", true, false, 1},
      {"null origin asked", {}, "", {true}, "null", true, true, 1},
      {"null origin by pattern", {"null"}, "", {}, "null", true, true, 0},
  };
  for (const PolicyCase& c : cases) {
    testing::TempDir dir;
    if (!c.stored.empty()) dir.Write("origins.json", c.stored);
    testing::FakeDialogs dialogs;
    for (bool a : c.answers) dialogs.QueueAnswer(a);
    OriginStore store(testing::SystemEnv(), dialogs);
    store.Load(dir.path());
    config::Config cfg;
    // Must be set before the policy is built, since the constructor reads the patterns once.
    cfg.AllowedOrigins = c.patterns;
    OriginPolicy policy(cfg, store);
    // Without asking, only what needs no answer from the user is allowed.
    EXPECT_EQ(policy.AllowedWithoutAsking(c.origin), c.allowed && c.questions == 0) << c.name;
    // Checked before Allowed runs, so that a box opened by the silent check cannot be mistaken for
    // the one Allowed may show. The silent check has to come first anyway: after a Yes from the
    // user the origin would be stored and pass without asking.
    EXPECT_TRUE(dialogs.boxes().empty()) << c.name;
    EXPECT_EQ(policy.Allowed(c.origin, c.ask).ok(), c.allowed) << c.name;
    EXPECT_EQ(dialogs.boxes().size(), static_cast<std::size_t>(c.questions)) << c.name;
  }
}

// Only one answer is queued, and it is a No: the second call has to be served from the store,
// which remembers refusals as well as permissions.
TEST(OriginPolicyTest, AnswerIsAskedOnceAndRemembered) {
  testing::TempDir dir;
  testing::FakeDialogs dialogs;
  dialogs.QueueAnswer(false);
  OriginStore store(testing::SystemEnv(), dialogs);
  store.Load(dir.path());
  OriginPolicy policy(config::Config{}, store);
  EXPECT_FALSE(policy.Allowed("https://pos.example", true));
  EXPECT_FALSE(policy.Allowed("https://pos.example", true));
  // An assertion that ends the test, because the lines below index the first box.
  ASSERT_EQ(dialogs.boxes().size(), 1u);
  EXPECT_EQ(dialogs.boxes()[0].kind, "question");
  EXPECT_EQ(dialogs.boxes()[0].title, "Corvane");
  EXPECT_EQ(dialogs.boxes()[0].message,
            "El sitio web:\n\nhttps://pos.example\n\nquiere imprimir a través de Corvane.\n\n"
            "¿Permitir siempre este sitio?");
  // A refused origin is listed too; List does not tell the two kinds apart.
  EXPECT_EQ(store.List(), std::vector<std::string>{"https://pos.example"});
  EXPECT_EQ(dir.Read("origins.json"), "{\n  \"allowed\": {\n    \"https://pos.example\": false\n  }\n}");
}

TEST(OriginPolicyTest, NothingStoredForAllowedWithoutQuestion) {
  testing::TempDir dir;
  testing::FakeDialogs dialogs;
  OriginStore store(testing::SystemEnv(), dialogs);
  store.Load(dir.path());
  config::Config cfg;
  cfg.AllowedOrigins = {"https://*"};
  OriginPolicy policy(cfg, store);
  // The three origins pass by three different rules: no origin, a local host, a pattern. None of
  // them reaches the user, so there is nothing to remember.
  for (const char* o : {"", "http://localhost", "https://pos.example"}) EXPECT_TRUE(policy.Allowed(o, true));
  EXPECT_TRUE(store.List().empty());
  // The store writes its file only after an answer or a removal, so loading alone must not create
  // it.
  EXPECT_FALSE(dir.Exists("origins.json"));
}

// A user who takes a while: each question waits until released.
class SlowDialogs final : public platform::Dialogs {
 public:
  // Records the question before waiting, so that WaitForQuestions can return while the box is
  // still open. The wait gives up mu_, which lets the other methods run meanwhile. One condition
  // variable serves both kinds of waiter, hence notify_all.
  platform::Answer AskYesNo(const std::string&, const std::string& message) override {
    std::unique_lock<std::mutex> lock(mu_);
    asked_.push_back(message);
    cv_.notify_all();
    cv_.wait(lock, [&] { return released_; });
    return platform::Answer::kYes;
  }
  void Info(const std::string&, const std::string&) override {}
  void Print(const std::string&, const std::string&) override {}
  // Blocks until n questions in total have been opened, answered or not; it has no timeout.
  void WaitForQuestions(std::size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return asked_.size() >= n; });
  }
  // Stays in force: questions asked after this are answered Yes at once.
  void Release() {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
    cv_.notify_all();
  }
  std::vector<std::string> asked() {
    std::lock_guard<std::mutex> lock(mu_);
    return asked_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> asked_;
  bool released_ = false;
};

// One thread holds the store's mu_ while its box is open. Those queued behind it look the origin
// up again once they get the lock and find the Yes; without that second lookup each would show a
// box of its own.
TEST(OriginPolicyTest, SimultaneousRequestsShareOneQuestion) {
  testing::TempDir dir;
  SlowDialogs dialogs;
  OriginStore store(testing::SystemEnv(), dialogs);
  store.Load(dir.path());
  OriginPolicy policy(config::Config{}, store);
  std::atomic<int> allowed{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] { allowed += policy.Allowed("https://pos.example", true) ? 1 : 0; });
  }
  dialogs.WaitForQuestions(1);
  // Give the other threads time to reach the store while the box is open.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Has to come before the joins, since the thread with the open box returns only once released.
  dialogs.Release();
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(allowed.load(), 4);
  EXPECT_EQ(dialogs.asked().size(), 1u);
}

// Who may hear events is asked while a question may be on screen: the answer
// never waits for it.
TEST(OriginPolicyTest, AllowedWithoutAskingDoesNotWaitForAQuestion) {
  testing::TempDir dir;
  dir.Write("origins.json", R"({"allowed":{"https://stored.example":true}})");
  SlowDialogs dialogs;
  OriginStore store(testing::SystemEnv(), dialogs);
  store.Load(dir.path());
  config::Config cfg;
  cfg.AllowedOrigins = {"https://*.shop.example"};
  OriginPolicy policy(cfg, store);
  // This origin matches neither the pattern nor the stored answer, so the thread stays in the
  // question with the store's mu_ held. A check below that needed that lock would hang the test.
  std::thread asking([&] { EXPECT_TRUE(policy.Allowed("https://new.example", true)); });
  dialogs.WaitForQuestions(1);
  // No answer exists yet, so the origin counts as not allowed, even though a Yes will follow.
  EXPECT_FALSE(policy.AllowedWithoutAsking("https://new.example"));
  EXPECT_TRUE(policy.AllowedWithoutAsking("https://stored.example"));
  EXPECT_TRUE(policy.AllowedWithoutAsking("https://pos.shop.example"));
  EXPECT_TRUE(policy.AllowedWithoutAsking("http://localhost:3000"));
  dialogs.Release();
  asking.join();
  // Decide records the answer before it returns, so after the join the Yes is visible.
  EXPECT_TRUE(policy.AllowedWithoutAsking("https://new.example"));
}

}  // namespace
}  // namespace corvane::security
