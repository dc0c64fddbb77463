/*
 * Writes job files by hand into a temporary folder, loads them into a fresh queue and checks which
 * become jobs, with what fields, and what is left on disk. The queue is never started, so a loaded
 * job stays put until a test calls Schedule itself. A test must write its files before Load, since
 * that is when the folder is read. To act out a restart, it tears the queue down and loads the
 * same folder again.
 */
#include <gtest/gtest.h>

#include "queue/queue.h"
#include "testing/fake_clock.h"
#include "testing/fake_platform.h"
#include "testing/fake_printers.h"
#include "testing/wait_until.h"

namespace corvane::queue {
namespace {

// A job stored in the middle of its fifth attempt: four are counted and the state is still
// "printing".
constexpr char kGood[] =
    R"({"id":"0123456789ab","target":{"name":"Caja","host":"","port":0},"name":"Pedido",)"
    R"("data":"G0A=","attempts":4,"created":"2024-06-10T08:30:00+02:00",)"
    R"("next_try":"0001-01-01T00:00:00Z","last_error":"sin papel","state":"printing"})";

class QueueLoadTest : public ::testing::Test {
 protected:
  // Also called by tests in mid-run to drop the current queue. Printers are released first, so
  // that no probe is left waiting on a hold while the queue is destroyed.
  void TearDown() override {
    printers.ReleaseAll();
    queue.reset();
  }
  Queue& Load() {
    QueueOptions o;
    o.clock = &clock;
    o.tick = std::chrono::hours(1);
    o.submit_wait = std::chrono::milliseconds(0);
    queue = std::make_unique<Queue>(dir.path() + "/queue", cfg, printers, o);
    queue->Load();
    return *queue;
  }
  // Null stands for no job as well as for several, so one null check in a test catches both.
  Json Only() {
    const Json list = queue->List();
    return list.size() == 1 ? list[0] : Json(nullptr);
  }

  testing::TempDir dir;
  config::Config cfg;
  testing::FakeClock clock;
  testing::FakePrinters printers;
  // Declared last so that it is destroyed first: it uses the clock and the printers above.
  std::unique_ptr<Queue> queue;
};

// Keys match in either case and a null field is accepted, but a wrong type or missing base64
// padding drops the whole job: "G0A=" loads, "G0A" does not.
TEST_F(QueueLoadTest, FileContents) {
  struct Case {
    const char* file;
    std::string content;
    const char* loaded_id;  // empty: skipped
  } cases[] = {
      {"0123456789ab.json", kGood, "0123456789ab"},
      {"abc.json", R"({"id":"x1"})", "x1"},                   // the id inside counts
      {"notes.txt", R"({"id":"x1","target":"Caja"})", "x1"},  // whatever the name
      {"a.json", R"({"ID":"x1","State":"failed","Attempts":2})", "x1"},
      {"a.json", R"({"id":"x1","target":null,"data":null})", "x1"},
      {"a.json", R"({"id":""})", ""},
      {"a.json", R"({"target":"Caja"})", ""},
      {"a.json", "null", ""},
      {"a.json", "", ""},
      {"a.json", "not json", ""},
      {"a.json", R"({"id":"x1","data":"G0A"})", ""},
      {"a.json", R"({"id":"x1","attempts":"2"})", ""},
      {"a.json", R"({"id":"x1","created":"ayer"})", ""},
      {"a.json", R"({"id":"x1","target":9100})", ""},
      {"a.json", R"({"id":"x1"} trailing)", ""},
      // Ids that would name a file outside the queue folder, or no file.
      {"a.json", R"({"id":"../config"})", ""},
      {"a.json", R"({"id":"..\\..\\config"})", ""},
      {"a.json", R"({"id":"sub/x1"})", ""},
      {"a.json", R"({"id":".."})", ""},
      {"a.json", R"({"id":"."})", ""},
      {"a.json", R"({"id":"x1\u0000"})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.content);
    TearDown();
    // The cases share one folder; a file left from the case before would load too, and Only would
    // return null.
    std::filesystem::remove_all(dir.path() + "/queue");
    dir.Write(std::string("queue/") + c.file, c.content);
    Load();
    const Json job = Only();
    if (*c.loaded_id == '\0') {
      EXPECT_EQ(queue->Pending(), 0u);
    } else {
      ASSERT_FALSE(job.is_null());
      EXPECT_EQ(job["id"], c.loaded_id);
      // The stored state doesn't survive: "printing", "failed" and no state at all come back as
      // "queued".
      EXPECT_EQ(job["state"], "queued");
    }
    // Loaded or skipped, the file stays as it was.
    EXPECT_EQ(dir.Read(std::string("queue/") + c.file), c.content);
  }
}

TEST_F(QueueLoadTest, StoredFieldsKept) {
  dir.Write("queue/0123456789ab.json", kGood);
  Load();
  const Json job = Only();
  ASSERT_FALSE(job.is_null());
  EXPECT_EQ(job["state"], "queued");
  EXPECT_EQ(job["attempts"], 4);
  EXPECT_EQ(job["error"], "sin papel");
  EXPECT_EQ(job["printer"], "win:caja");
  EXPECT_EQ(job["name"], "Pedido");
  // 08:30 at +02:00 is 06:30 UTC, which is 1,718,001,000 seconds after the epoch.
  EXPECT_EQ(job["created"], Time::FromUnixNanos(1'718'001'000'000'000'000).Rfc3339());
}

TEST_F(QueueLoadTest, LaterFileWithTheSameIdWins) {
  dir.Write("queue/a.json", R"({"id":"x1","name":"first"})");
  dir.Write("queue/b.json", R"({"id":"x1","name":"second"})");
  dir.Write("queue/c.json", R"({"id":"x2","name":"other"})");
  Load();
  // Three files make two jobs, as both x1 files share one entry.
  EXPECT_EQ(queue->Pending(), 2u);
  for (const Json& s : queue->List()) {
    if (s["id"] == "x1") {
      EXPECT_EQ(s["name"], "second");
    }
  }
}

TEST_F(QueueLoadTest, FoldersAndLeftoversOfInterruptedWrites) {
  dir.Write("queue/sub.json/inner.json", R"({"id":"x9"})");
  dir.Write("queue/x1.json", R"({"id":"x1","attempts":1})");
  // A replace that crashed before its rename: the intact file is the truth.
  dir.Write("queue/x1.json.tmp-0123abcd", R"({"id":"x1","attempts":2,"da)");
  // Complete JSON, yet it is deleted and not recovered: the temporary name alone decides.
  dir.Write("queue/x2.json.tmp-89abcdef", R"({"id":"x2"})");
  Load();
  ASSERT_EQ(queue->Pending(), 1u);
  EXPECT_EQ(Only()["attempts"], 1);
  EXPECT_TRUE(dir.Exists("queue/sub.json/inner.json"));
  EXPECT_FALSE(dir.Exists("queue/x1.json.tmp-0123abcd"));
  EXPECT_FALSE(dir.Exists("queue/x2.json.tmp-89abcdef"));
}

// The removal path is built from the id, not from the name of the file the job was read from.
TEST_F(QueueLoadTest, PrintedJobRemovesTheFileOfItsId) {
  dir.Write("queue/abc.json", R"({"id":"x1","target":"Caja","data":"QQ=="})");
  Load();
  // One pass by hand is enough: the job has no next_try, so it is due at once.
  queue->Schedule();
  ASSERT_TRUE(testing::WaitUntil([&] { return queue->Pending() == 0; }));
  ASSERT_TRUE(testing::WaitUntil([&] { return !printers.sent().empty(); }));
  EXPECT_EQ(printers.sent()[0].data, "A");
  EXPECT_EQ(printers.sent()[0].key, "win:caja");
  // x1.json was never there; abc.json stays and comes back at the next start.
  EXPECT_TRUE(dir.Exists("queue/abc.json"));
  TearDown();
  Load();
  EXPECT_EQ(queue->Pending(), 1u);
}

TEST_F(QueueLoadTest, MissingFolderIsCreated) {
  Load();
  EXPECT_EQ(queue->Pending(), 0u);
  EXPECT_TRUE(dir.Exists("queue"));
}

}  // namespace
}  // namespace corvane::queue
