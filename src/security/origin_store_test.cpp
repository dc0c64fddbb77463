/*
 * Drives the store of remembered answers through its file and its questions, and checks both the
 * answers in memory and the text left on disk. A typical test writes origins.json into a temporary
 * folder, loads the store, queues what the user will say and calls Decide. Load comes before the
 * first question because it sets the path that later saves use. Other tests make saving fail,
 * overfill the list of refusals, or watch the callback that runs on another thread.
 */
#include "security/origin_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>

#include "testing/fake_platform.h"
#include "testing/gated_env.h"
#include "testing/system_env.h"

namespace corvane::security {
namespace {

bool Contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// One text to decode. Rows that must fail leave want empty, as it is compared only after a
// successful decode.
struct DecodeCase {
  const char* text;
  bool ok;
  std::vector<OriginDecision> want;  // in the file's order
};

TEST(OriginStoreTest, Decode) {
  // The member name matches in any case, and a later duplicate replaces the earlier one whole:
  // "allowed" with a, then "Allowed" with b, gives b alone. Repeated origins also keep the last
  // value. A null map or document means no answers, but an array in either place is an error, and
  // one value of the wrong type fails the entire text.
  const DecodeCase cases[] = {
      {R"({"allowed":{"https://b":true,"https://a":false}})",
       true,
       {{"https://b", true}, {"https://a", false}}},
      {R"({"ALLOWED":{"https://a":true},"other":1})", true, {{"https://a", true}}},
      {R"({"allowed":{"https://a":true},"Allowed":{"https://b":true}})", true, {{"https://b", true}}},
      {R"({"allowed":{"https://a":true,"https://a":false}})", true, {{"https://a", false}}},
      {R"({"allowed":{"https://a":null}})", true, {{"https://a", false}}},
      {R"({"allowed":null})", true, {}},
      {R"({})", true, {}},
      {R"(null)", true, {}},
      {R"({"allowed":{"https://a":"yes"}})", false, {}},
      {R"({"allowed":[]})", false, {}},
      {R"([])", false, {}},
      {R"({"allowed":{"https://a":true})", false, {}},
      {"", false, {}},
  };
  for (const DecodeCase& c : cases) {
    auto r = DecodeOrigins(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.text;
    if (r.ok() && c.ok) {
      EXPECT_EQ(r.value(), c.want) << c.text;
    }
  }
}

// A full disk loses no answer for this run, and the file keeps the answers it
// had: the save replaces it whole or not at all.
TEST(OriginStoreTest, AnAnswerThatCannotBeSavedHoldsForThisRun) {
  testing::TempDir dir;
  // Written without spaces, unlike the indented text a save produces, so the comparison at the end
  // would notice even a rewrite with the same answers.
  const std::string before = R"({"allowed":{"https://a":true}})";
  dir.Write("origins.json", before);
  testing::GatedEnv files;
  testing::FakeDialogs dialogs;
  OriginStore store(files, dialogs);
  store.Load(dir.path());
  files.FailWrites();
  dialogs.QueueAnswer(true);
  // Decide ignores the result of the save, so the verdict follows the user's Yes.
  EXPECT_TRUE(store.Decide("https://b", true));
  // Shows that a save was really attempted and turned down.
  EXPECT_EQ(files.refused(), 1);
  EXPECT_TRUE(store.Get("https://b"));
  EXPECT_TRUE(store.Get("https://a"));
  EXPECT_EQ(dir.Read("origins.json"), before);
  // The failed save must leave no temporary file behind either.
  EXPECT_EQ(files.ListFolder(dir.path()), std::vector<std::string>{"origins.json"});
}

// A question no box could show is nobody's answer: that request is refused
// with its own reason, nothing is stored, and the next request asks again.
TEST(OriginStoreTest, AQuestionThatCouldNotBeShownStoresNothing) {
  testing::TempDir dir;
  testing::FakeDialogs dialogs;
  OriginStore store(testing::SystemEnv(), dialogs);
  store.Load(dir.path());
  dialogs.QueueNotShown();
  const Status st = store.Decide("https://pos.example", true);
  // Ends the test here if the status is ok, since the message is read next.
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.message(), "no se pudo preguntar al usuario: https://pos.example");
  // Decide returns before recording or saving, so neither memory nor disk changes.
  EXPECT_TRUE(store.List().empty());
  EXPECT_FALSE(dir.Exists("origins.json"));
  dialogs.QueueAnswer(true);
  EXPECT_TRUE(store.Decide("https://pos.example", true).ok());
  // Two boxes: the failed attempt did not count as a decision.
  EXPECT_EQ(dialogs.boxes().size(), 2u);
  EXPECT_EQ(store.List(), std::vector<std::string>{"https://pos.example"});
}

TEST(OriginStoreTest, LoadListGetRemove) {
  testing::TempDir dir;
  // The file's order differs from byte order, so that List, which sorts, and the saved file, which
  // goes by age, can be told apart.
  dir.Write("origins.json", R"({"allowed":{"https://b":false,"https://a":true,"HTTPS://C":true}})");
  testing::FakeDialogs dialogs;
  OriginStore store(testing::SystemEnv(), dialogs);
  store.Load(dir.path());
  // Capitals sort before small letters in byte order, and origins are kept as spelled, with no
  // change of case.
  EXPECT_EQ(store.List(), (std::vector<std::string>{"HTTPS://C", "https://a", "https://b"}));
  EXPECT_TRUE(store.Get("https://a"));
  // Get gives false both for a stored No and for an origin never decided; Stored is the call that
  // separates them.
  EXPECT_FALSE(store.Get("https://b"));
  EXPECT_FALSE(store.Get("https://unknown"));
  store.Remove("https://a");
  // Removing an unknown origin changes no answer, though the file is still saved again.
  store.Remove("https://never-stored");
  EXPECT_EQ(store.List(), (std::vector<std::string>{"HTTPS://C", "https://b"}));
  // Saved oldest first, as they were read.
  EXPECT_EQ(dir.Read("origins.json"),
            "{\n  \"allowed\": {\n    \"https://b\": false,\n    \"HTTPS://C\": true\n  }\n}");
  // After a removal the origin is asked again.
  dialogs.QueueAnswer(true);
  EXPECT_TRUE(store.Decide("https://a", true));
  EXPECT_EQ(dialogs.boxes().size(), 1u);
}

// Writes the decisions in the order given, which Load takes as oldest first. Nothing is escaped,
// so the origins must not contain quotes or backslashes.
std::string OriginsFile(const std::vector<OriginDecision>& decisions) {
  std::string text = "{\"allowed\":{";
  for (const auto& [origin, yes] : decisions) {
    // The text ends in an opening brace only before the first entry, so every later one gets a
    // comma.
    if (text.back() != '{') text += ',';
    text += "\"" + origin + "\":" + (yes ? "true" : "false");
  }
  return text + "}}";
}

std::string Refused(std::size_t i) { return "https://no" + std::to_string(i) + ".example"; }

// Refusals are bounded, the oldest going first; allowed sites stay however old.
TEST(OriginStoreTest, KeepsTheNewestRefusalsAndEveryAllowedSite) {
  testing::TempDir dir;
  // The oldest entry is a Yes, so dropping refusals has to step over it to reach the first No.
  std::vector<OriginDecision> stored = {{"https://old-yes.example", true}};
  // With the limit at 1000 this makes 1005 refusals, numbered 0 to 1004; loading drops 0 to 4.
  for (std::size_t i = 0; i < kMaxStoredRefusals + 5; ++i) stored.emplace_back(Refused(i), false);
  stored.emplace_back("https://new-yes.example", true);
  dir.Write("origins.json", OriginsFile(stored));
  testing::FakeDialogs dialogs;
  OriginStore store(testing::SystemEnv(), dialogs);
  store.Load(dir.path());
  // The five oldest refusals were left out at load.
  EXPECT_EQ(store.List().size(), kMaxStoredRefusals + 2);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(Contains(store.List(), Refused(i)));
  EXPECT_TRUE(Contains(store.List(), Refused(5)));
  EXPECT_TRUE(store.Get("https://old-yes.example"));

  // A new refusal pushes out the oldest one left; a new Yes pushes out nothing.
  dialogs.QueueAnswer(false);
  dialogs.QueueAnswer(true);
  // This No is refusal 1001, so number 5, now the oldest, goes.
  EXPECT_FALSE(store.Decide("https://newest-no.example", true));
  EXPECT_TRUE(store.Decide("https://newest-yes.example", true));
  const std::vector<std::string> listed = store.List();
  // 1000 refusals and three allowed sites: old-yes, new-yes and newest-yes.
  EXPECT_EQ(listed.size(), kMaxStoredRefusals + 3);
  EXPECT_FALSE(Contains(listed, Refused(5)));
  EXPECT_TRUE(Contains(listed, Refused(6)));
  EXPECT_TRUE(Contains(listed, "https://newest-no.example"));

  // The file keeps the order of ages, so a restart drops the same ones next.
  std::vector<OriginDecision> want = {{"https://old-yes.example", true}};
  // Numbers 6 to 1004 are 999 refusals; newest-no makes the thousandth.
  for (std::size_t i = 6; i < kMaxStoredRefusals + 5; ++i) want.emplace_back(Refused(i), false);
  want.emplace_back("https://new-yes.example", true);
  want.emplace_back("https://newest-no.example", false);
  want.emplace_back("https://newest-yes.example", true);
  // Decoding keeps the file's order, so this compares the ages as well as the answers.
  EXPECT_EQ(DecodeOrigins(dir.Read("origins.json")).value(), want);
}

TEST(OriginStoreTest, DamagedFileStartsEmptyAndIsReplaced) {
  testing::TempDir dir;
  // The first entry is well formed, but the number in the second fails the decode, so neither is
  // loaded.
  dir.Write("origins.json", R"({"allowed":{"https://a":true,"https://b":7}})");
  testing::FakeDialogs dialogs;
  dialogs.QueueAnswer(true);
  OriginStore store(testing::SystemEnv(), dialogs);
  store.Load(dir.path());
  EXPECT_TRUE(store.List().empty());
  EXPECT_TRUE(store.Decide("https://c", true));
  // The new file holds only the new answer; nothing from the damaged one is carried over.
  EXPECT_EQ(dir.Read("origins.json"), "{\n  \"allowed\": {\n    \"https://c\": true\n  }\n}");
}

TEST(OriginStoreTest, SavedFileMode) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX file modes";
#endif
  testing::TempDir dir;
  testing::FakeDialogs dialogs;
  OriginStore store(testing::SystemEnv(), dialogs);
  store.Load(dir.path());
  (void)store.Decide("https://a", true);
  namespace fs = std::filesystem;
  // The file exists by now because Decide saves a No as well as a Yes; which one it was does not
  // matter here.
  const fs::perms p = fs::status(fs::path(dir.path()) / "origins.json").permissions();
  // Masked to the nine read, write and execute bits; what remains must equal 0644.
  EXPECT_EQ(p & (fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// A crash while saving leaves a temporary file beside origins.json; the next
// start removes it, and only it.
TEST(OriginStoreTest, LoadRemovesLeftoversOfInterruptedSaves) {
  testing::TempDir dir;
  dir.Write("origins.json", R"({"allowed":{"https://a":true}})");
  dir.Write("origins.json.tmp-0a1b2c3d", R"({"allowed":{"https://a":tr)");
  dir.Write("origins.json.tmp-ffffffff", "");
  // Near misses that must survive: endings of seven and nine characters instead of eight, a name
  // with something before origins.json, and the temporary file of another file.
  const char* kept[] = {"origins.json.tmp-0a1b2c3", "origins.json.tmp-0a1b2c3dd",
                        "xorigins.json.tmp-0a1b2c3d", "config.json.tmp-0a1b2c3d"};
  for (const char* name : kept) dir.Write(name, "");
  testing::FakeDialogs dialogs;
  OriginStore store(testing::SystemEnv(), dialogs);
  store.Load(dir.path());
  // The answer comes from origins.json itself; the cut-off text in a leftover is never read.
  EXPECT_TRUE(store.Get("https://a"));
  EXPECT_FALSE(dir.Exists("origins.json.tmp-0a1b2c3d"));
  EXPECT_FALSE(dir.Exists("origins.json.tmp-ffffffff"));
  for (const char* name : kept) EXPECT_TRUE(dir.Exists(name)) << name;
}

TEST(OriginStoreTest, UnwritableFolderKeepsDecisionInMemory) {
  testing::TempDir dir;
  testing::FakeDialogs dialogs;
  dialogs.QueueAnswer(true);
  OriginStore store(testing::SystemEnv(), dialogs);
  // The file cannot be read here, which leaves the store empty and is not reported.
  store.Load(dir.path() + "/missing/folder");
  EXPECT_TRUE(store.Decide("https://a", true));
  // Answered from memory, so the single queued Yes and one box are enough for both calls.
  EXPECT_TRUE(store.Decide("https://a", true));
  EXPECT_EQ(dialogs.boxes().size(), 1u);
}

TEST(OriginStoreTest, OnAddRunsOnItsOwnThreadAndSeesTheAnswer) {
  testing::TempDir dir;
  testing::FakeDialogs dialogs;
  dialogs.QueueAnswer(true);
  dialogs.QueueAnswer(false);
  OriginStore store(testing::SystemEnv(), dialogs);
  store.Load(dir.path());
  // Guards seen and other_thread, which the callback threads change while the test waits.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<std::string, bool>> seen;
  const auto caller = std::this_thread::get_id();
  bool other_thread = true;
  store.SetOnAdd([&](const std::string& origin) {
    // Decide starts the callback after recording the answer but may still hold the store's mu_.
    // Get takes only data_mu_, so it does not have to wait for Decide to finish.
    const bool decision = store.Get(origin);
    std::lock_guard<std::mutex> lock(mu);
    other_thread = other_thread && std::this_thread::get_id() != caller;
    seen.emplace_back(origin, decision);
    cv.notify_all();
  });
  (void)store.Decide("https://yes", true);
  (void)store.Decide("https://no", true);
  (void)store.Decide("https://yes", true);  // already decided: no new callback
  std::unique_lock<std::mutex> lock(mu);
  // The callbacks may still be running when Decide returns, so the test waits for both, for ten
  // seconds at most.
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() == 2; }));
  // Each callback has its own thread and they may finish in either order; sorting makes the
  // comparison independent of that.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"https://no", false}, {"https://yes", true}}));
  EXPECT_TRUE(other_thread);
}

}  // namespace
}  // namespace corvane::security
