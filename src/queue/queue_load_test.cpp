/*
 * Starts a queue over a folder whose files were written by hand, and checks which jobs come back,
 * with which fields, and which files remain. A test writes its files first, then calls the
 * fixture's Load, which builds the queue and reads the folder, and looks at the result through
 * List, Pending and the folder itself. Tests that go on to print call Schedule and poll until the
 * outcome shows. TearDown followed by another Load stands for a restart over the same folder.
 */
#include <gtest/gtest.h>

#include "queue/queue.h"
#include "testing/fake_clock.h"
#include "testing/fake_platform.h"
#include "testing/fake_printers.h"
#include "testing/system_env.h"
#include "testing/wait_until.h"
#include "util/base64.h"

namespace corvane::queue {
namespace {

// A job stored in mid-attempt: its state is "printing", yet it is expected back as "queued". Its
// next_try is the zero time, so an attempt is due at once.
constexpr char kGood[] =
    R"({"id":"0123456789ab","target":{"name":"Caja","host":"","port":0},"name":"Pedido",)"
    R"("data":"G0A=","attempts":4,"created":"2024-06-10T08:30:00+02:00",)"
    R"("next_try":"0001-01-01T00:00:00Z","last_error":"sin papel","state":"printing"})";

class QueueLoadTest : public ::testing::Test {
 protected:
  // Releases the printers first, so that no probe still waits on a hold while the queue is
  // destroyed. Tests also call it between rounds; it may run again, or before the first Load,
  // since resetting an empty pointer does nothing.
  void TearDown() override {
    printers.ReleaseAll();
    queue.reset();
  }
  Queue& Load() {
    QueueOptions o;
    o.clock = &clock;
    // An hour is far longer than a test, so attempts come from the test's own Schedule calls.
    o.tick = std::chrono::hours(1);
    o.submit_wait = std::chrono::milliseconds(0);
    // The new queue is built before the assignment destroys the old one, so a second Load needs
    // TearDown first, or two queues would share the folder for a while.
    queue = std::make_unique<Queue>(testing::SystemEnv(), dir.path() + "/queue", cfg, printers, o);
    queue->Load();
    return *queue;
  }
  // Gives null for no job and also for several, so one null check in a test covers both.
  Json Only() {
    const Json list = queue->List();
    return list.size() == 1 ? list[0] : Json(nullptr);
  }

  testing::TempDir dir;
  config::Config cfg;
  testing::FakeClock clock;
  testing::FakePrinters printers;
  std::unique_ptr<Queue> queue;
};

// An id alone is enough for a job; key case does not matter, null counts as absent, and a target
// may be an object or a bare name. One field of the wrong type, an unreadable date, base64 without
// its padding or text after the object skips the whole file, not just that field.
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
    // The last row's queue must end before its folder is deleted under it.
    TearDown();
    std::filesystem::remove_all(dir.path() + "/queue");
    dir.Write(std::string("queue/") + c.file, c.content);
    Load();
    const Json job = Only();
    if (*c.loaded_id == '\0') {
      EXPECT_EQ(queue->Pending(), 0u);
    } else {
      ASSERT_FALSE(job.is_null());
      EXPECT_EQ(job["id"], c.loaded_id);
      // The stored state is not taken over: "printing" in kGood and "failed" in another row both
      // come back queued.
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
  // 08:30 at +02:00 is 06:30 UTC, 1718001000 seconds after the epoch. The instant is compared
  // through Rfc3339, not the stored text.
  EXPECT_EQ(job["created"], Time::FromUnixNanos(1'718'001'000'000'000'000).Rfc3339());
}

TEST_F(QueueLoadTest, LaterFileWithTheSameIdWins) {
  dir.Write("queue/a.json", R"({"id":"x1","name":"first","target":"Caja","data":"MQ=="})");
  dir.Write("queue/b.json", R"({"id":"x1","name":"second","target":"Caja","data":"Mg=="})");
  dir.Write("queue/c.json", R"({"id":"x2","name":"other","target":"Barra"})");
  Load();
  EXPECT_EQ(queue->Pending(), 2u);
  for (const Json& s : queue->List()) {
    if (s["id"] == "x1") {
      EXPECT_EQ(s["name"], "second");
    }
  }
  // Its bytes are the later file's too.
  queue->Schedule();
  // Three files make two jobs, so two sends are awaited; x2 has no data but is still sent.
  ASSERT_TRUE(testing::WaitUntil([&] { return printers.sent().size() == 2; }));
  for (const auto& sent : printers.sent()) {
    if (sent.key == "win:caja") {
      EXPECT_EQ(sent.data, "2");
    }
  }
}

TEST_F(QueueLoadTest, FoldersAndLeftoversOfInterruptedWrites) {
  dir.Write("queue/sub.json/inner.json", R"({"id":"x9"})");
  dir.Write("queue/x1.json", R"({"id":"x1","attempts":1})");
  // A replace that crashed before its rename: the intact file is the truth.
  dir.Write("queue/x1.json.tmp-0123abcd", R"({"id":"x1","attempts":2,"da)");
  // Whole, valid JSON, but never renamed into place, so it is removed rather than loaded as x2.
  dir.Write("queue/x2.json.tmp-89abcdef", R"({"id":"x2"})");
  Load();
  ASSERT_EQ(queue->Pending(), 1u);
  EXPECT_EQ(Only()["attempts"], 1);
  EXPECT_TRUE(dir.Exists("queue/sub.json/inner.json"));
  EXPECT_FALSE(dir.Exists("queue/x1.json.tmp-0123abcd"));
  EXPECT_FALSE(dir.Exists("queue/x2.json.tmp-89abcdef"));
}

TEST_F(QueueLoadTest, PrintedJobRemovesTheFileOfItsId) {
  dir.Write("queue/abc.json", R"({"id":"x1","target":"Caja","data":"QQ=="})");
  Load();
  queue->Schedule();
  ASSERT_TRUE(testing::WaitUntil([&] { return queue->Pending() == 0; }));
  // Must stop the test on failure, as sent()[0] below needs an element.
  ASSERT_TRUE(testing::WaitUntil([&] { return !printers.sent().empty(); }));
  EXPECT_EQ(printers.sent()[0].data, "A");
  EXPECT_EQ(printers.sent()[0].key, "win:caja");
  // x1.json was never there; abc.json stays and comes back at the next start.
  EXPECT_TRUE(dir.Exists("queue/abc.json"));
  TearDown();
  Load();
  EXPECT_EQ(queue->Pending(), 1u);
}

// What older agents wrote, a job file rewritten at every change, loads with
// its own progress; a progress file beside a job file stands over it.
TEST_F(QueueLoadTest, ProgressFromTheJobFileOrBesideIt) {
  const Time later = Time::FromUnixNanos(1'718'002'000'000'000'000);
  const struct {
    const char* what;
    std::string progress;  // empty: none
    std::int64_t attempts;
    const char* error;
    Time next_try;
  } cases[] = {
      {"the job file's own", "", 4, "sin papel", Time()},
      {"beside it", R"({"attempts":6,"next_try":")" + later.Rfc3339() + R"(","last_error":"tapa abierta"})",
       6, "tapa abierta", later},
      {"beside it, in part", R"({"attempts":5})", 5, "sin papel", Time()},
      {"beside it but unreadable", R"({"attempts":"6"})", 4, "sin papel", Time()},
      {"beside it but torn", R"({"attempts":6,"next)", 4, "sin papel", Time()},
  };
  // A readable progress file replaces only the fields it has: with attempts alone, 5 stands beside
  // the job file's own "sin papel". One that fails to parse is ignored as a whole, so attempts
  // stays 4, not 6.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    std::filesystem::remove_all(dir.path() + "/queue");
    dir.Write("queue/0123456789ab.json", kGood);
    if (!c.progress.empty()) dir.Write("queue/0123456789ab.progress", c.progress);
    Load();
    const Json job = Only();
    ASSERT_FALSE(job.is_null());
    EXPECT_EQ(job["attempts"], c.attempts);
    EXPECT_EQ(job["error"], c.error);
    // The stored next_try is waited for.
    clock.Set(later.Add(-std::chrono::seconds(1)));
    // The printers outlive each round's queue and their counts add up, so the check needs a
    // starting value.
    const int probes = printers.probes("win:caja");
    queue->Schedule();
    if (c.next_try == later) {
      EXPECT_EQ(printers.probes("win:caja"), probes);
    } else {
      EXPECT_TRUE(testing::WaitUntil([&] { return queue->Pending() == 0; }));
    }
  }
}

// A progress file whose job file is gone (a crash between the two removals)
// is removed; other files stay as they are.
TEST_F(QueueLoadTest, ProgressFilesOfNoJobAreRemoved) {
  dir.Write("queue/abc.json", R"({"id":"x1","attempts":1})");
  dir.Write("queue/x1.progress", R"({"attempts":3})");
  dir.Write("queue/x2.progress", R"({"attempts":3})");
  dir.Write("queue/abc.progress", R"({"attempts":3})");  // named after the file, not the job
  // Its data does not decode, so x3 never becomes a job and x3.progress belongs to none; the job
  // file itself is kept.
  dir.Write("queue/broken.json", R"({"id":"x3","data":"G0A"})");
  dir.Write("queue/x3.progress", R"({"attempts":3})");
  dir.Write("queue/notes.txt", "hola");
  Load();
  ASSERT_EQ(queue->Pending(), 1u);
  // The 3 comes from x1.progress, matched by the job's id, over the 1 in abc.json.
  EXPECT_EQ(Only()["attempts"], 3);
  EXPECT_TRUE(dir.Exists("queue/x1.progress"));
  EXPECT_FALSE(dir.Exists("queue/x2.progress"));
  EXPECT_FALSE(dir.Exists("queue/abc.progress"));
  EXPECT_FALSE(dir.Exists("queue/x3.progress"));
  EXPECT_TRUE(dir.Exists("queue/broken.json"));
  EXPECT_EQ(dir.Read("queue/notes.txt"), "hola");
}

// Loading checks the bytes but leaves them in the files; the attempt reads
// them back.
TEST_F(QueueLoadTest, BytesStayInTheFileUntilTheAttempt) {
  std::string data(3 << 20, '\0');
  // The pattern repeats every 253 bytes, which does not divide a power of two, so blocks of such a
  // size that were swapped or repeated would show. It also covers zero bytes and bytes above 127.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 253);
  dir.Write("queue/x1.json", R"({"id":"x1","target":"Caja","data":")" + Base64Encode(data) + R"("})");
  Load();
  EXPECT_EQ(queue->Pending(), 1u);
  EXPECT_EQ(JobBytesHeld(), 0u);
  queue->Schedule();
  ASSERT_TRUE(testing::WaitUntil([&] { return queue->Pending() == 0; }));
  ASSERT_EQ(printers.sent().size(), 1u);
  // Compared inside EXPECT_TRUE so that a mismatch does not print 3 MiB twice.
  EXPECT_TRUE(printers.sent()[0].data == data);
  EXPECT_TRUE(testing::WaitUntil([] { return JobBytesHeld() == 0; }));
}

// No file is written first, so the folder does not exist when the queue starts.
TEST_F(QueueLoadTest, MissingFolderIsCreated) {
  Load();
  EXPECT_EQ(queue->Pending(), 0u);
  EXPECT_TRUE(dir.Exists("queue"));
}

}  // namespace
}  // namespace corvane::queue
