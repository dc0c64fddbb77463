// The queue against its files: writes that fail, bytes that live on disk and
// are read back, progress written beside the job.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>

#include "queue/job_file.h"
#include "queue/queue.h"
#include "testing/queue_fixture.h"

namespace corvane::queue {
namespace {

using platform::JoinPath;

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::kCaja;
using testing::WaitUntil;

const std::string kDiskFull = "no se pudo guardar el trabajo: disco lleno";

class QueueStorageTest : public testing::QueueFixture {
 protected:
  // The last job event's state and error.
  std::pair<std::string, std::string> LastEvent() {
    const std::vector<Json> all = Events();
    if (all.empty()) return {};
    return {all.back()["state"], all.back()["error"]};
  }
  std::size_t LinesStartingWith(const std::string& start) {
    std::size_t n = 0;
    for (const std::string& line : LogLines()) n += line.rfind(start, 0) == 0 ? 1 : 0;
    return n;
  }
  // Starts a Submit whose first attempt is under way when its file is
  // written at the grace, with the write held at the gate until the test
  // opens it.
  std::future<Result<Json>> SubmitWithTheAttemptUnderWay() {
    const int stopped = files.stopped();
    printers.Hold("win:caja");
    files.CloseReplaces();
    auto submitted = std::async(std::launch::async, [this] { return queue->Submit(kCaja, "", "A"); });
    EXPECT_TRUE(
        WaitUntil([&] { return printers.waiting("win:caja") == 1 && files.stopped() == stopped + 1; }));
    return submitted;
  }
};

// A job the queue cannot write is refused with the reason, and nothing of it
// stays live.
TEST_F(QueueStorageTest, SubmitOnAFailingDiskAnswersWhy) {
  const struct {
    const char* what;
    Error error;
    std::string answer;
  } cases[] = {
      {"full", MakeSystemError("write q", ErrorCause::kDiskFull, "No space left on device"), kDiskFull},
      {"read-only", MakeSystemError("open q", ErrorCause::kReadOnly, "Read-only file system"),
       "no se pudo guardar el trabajo: carpeta de solo lectura"},
      {"denied", MakeSystemError("open q", ErrorCause::kDenied, "Permission denied"),
       "no se pudo guardar el trabajo: permiso denegado"},
      {"another cause", MakeSystemError("fsync q", ErrorCause::kNone, "Input/output error"),
       "no se pudo guardar el trabajo: Input/output error"},
      {"not the system's", MakeError("fallo del disco"), "no se pudo guardar el trabajo: fallo del disco"},
  };
  Running(seconds(10));
  printers.SetStatus("win:caja", "offline");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    files.FailWrites(c.error);
    const std::size_t seen = Events().size();
    Result<Json> r = queue->Submit(kCaja, "", "A");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, c.answer);
    EXPECT_EQ(queue->Pending(), 0u);
    EXPECT_TRUE(Stored().empty());
    const Json ended = queue->List().back();
    EXPECT_EQ(ended["state"], "failed");
    EXPECT_EQ(ended["error"], c.answer);
    ASSERT_TRUE(WaitEvents(seen + 1));
    EXPECT_EQ(LastEvent(), std::make_pair(std::string("failed"), c.answer));
  }
  EXPECT_TRUE(WaitUntil([] { return JobBytesHeld() == 0; }));
}

TEST_F(QueueStorageTest, AJobPrintedAtOnceNeverMeetsTheFailingDisk) {
  first_write_after = seconds(10);
  Running(seconds(10));
  files.FailWrites();
  EXPECT_EQ(Accepted(kCaja, "", "A")["state"], "printed");
  EXPECT_EQ(files.refused(), 0);
  EXPECT_TRUE(LogLines().empty());
}

// The first attempt is under way when the job's file cannot be written: the
// job is never queued again, and ends as that attempt does.
TEST_F(QueueStorageTest, TheAttemptUnderWayDecidesTheJob) {
  const struct {
    const char* printer;
    const char* ends;
    std::string error;  // of the request and the job; empty: printed
  } cases[] = {
      {"ok", "printed", ""},
      {"offline", "failed", kDiskFull},
  };
  first_write_after = milliseconds(20);
  Running(seconds(10));
  files.FailWrites();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printer);
    printers.SetStatus("win:caja", c.printer);
    const std::size_t seen = Events().size();
    const int probes = printers.probes("win:caja");
    auto submitted = SubmitWithTheAttemptUnderWay();
    const int refused = files.refused();
    files.Open();
    ASSERT_TRUE(WaitUntil([&] { return files.refused() == refused + 1; }));
    // Still being printed, and still said so.
    const std::string id = queue->List()[0]["id"];
    EXPECT_EQ(StateOf(id), "printing");
    printers.Release("win:caja");

    Result<Json> r = submitted.get();
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error().message;
      EXPECT_EQ(r.value()["state"], "printed");
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message, c.error);
    }
    ASSERT_TRUE(WaitEvents(seen + 1));
    EXPECT_EQ(Events().size(), seen + 1);
    EXPECT_EQ(LastEvent(), std::make_pair(std::string(c.ends), c.error));
    EXPECT_EQ(StateOf(id), c.ends);
    EXPECT_EQ(Find(id)["attempts"], 1);
    EXPECT_EQ(queue->Pending(), 0u);
    EXPECT_TRUE(Stored().empty());
    // Never retried from memory.
    EXPECT_FALSE(queue->RetryNow(id));
    queue->Schedule();
    EXPECT_EQ(printers.probes("win:caja"), probes + 1);
  }
}

// Submit's wait ends while that attempt still runs: the answer says
// "printing", which is true, and the job still ends as the attempt does.
TEST_F(QueueStorageTest, AJobStillPrintingAtTheDeadlineIsAnsweredAsPrinting) {
  const struct {
    const char* printer;
    const char* ends;
    std::string error;
  } cases[] = {
      {"offline", "failed", kDiskFull},
      {"ok", "printed", ""},
  };
  first_write_after = milliseconds(20);
  Running(milliseconds(300));
  files.FailWrites();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printer);
    printers.SetStatus("win:caja", c.printer);
    const std::size_t seen = Events().size();
    auto submitted = SubmitWithTheAttemptUnderWay();
    files.Open();
    Result<Json> r = submitted.get();
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r.value()["state"], "printing");
    const std::string id = r.value()["id"];
    EXPECT_TRUE(Stored().empty());

    printers.Release("win:caja");
    ASSERT_TRUE(WaitEvents(seen + 1));
    EXPECT_EQ(LastEvent(), std::make_pair(std::string(c.ends), c.error));
    EXPECT_EQ(StateOf(id), c.ends);
    EXPECT_EQ(Find(id)["error"], c.error);
    EXPECT_EQ(queue->Pending(), 0u);
    EXPECT_TRUE(Stored().empty());
  }
}

// A job waiting behind another printer's job when its file cannot be written
// ends at once: no attempt will come to settle it.
TEST_F(QueueStorageTest, AWaitingJobEndsAtOnce) {
  first_write_after = milliseconds(20);
  Running(seconds(10));
  printers.Hold("win:caja");
  auto first = std::async(std::launch::async, [this] { return queue->Submit(kCaja, "", "A"); });
  ASSERT_TRUE(WaitUntil([&] { return printers.waiting("win:caja") == 1 && Stored().size() == 1; }));
  files.FailWrites();
  Result<Json> second = queue->Submit(kCaja, "", "B");
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().message, kDiskFull);
  EXPECT_EQ(queue->Pending(), 1u);
  const Json ended = queue->List().back();
  EXPECT_EQ(ended["state"], "failed");
  EXPECT_EQ(ended["attempts"], 0);
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_EQ(Events()[0]["id"], ended["id"]);
  EXPECT_EQ(LastEvent(), std::make_pair(std::string("failed"), kDiskFull));

  printers.Release("win:caja");
  Result<Json> printed = first.get();
  ASSERT_TRUE(printed.ok());
  EXPECT_EQ(printed.value()["state"], "printed");
  EXPECT_EQ(SentData("win:caja"), (std::vector<std::string>{"A"}));
}

// One line when writes start failing, naming the reason; none per job; one
// when they work again, and a new one at the next failure.
TEST_F(QueueStorageTest, TheLogSaysSoOnceUntilAWriteWorks) {
  Driven();
  files.FailWrites();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(queue->Submit(kCaja, "", "A").ok());
  files.FailWrites(std::nullopt);
  Accepted(kCaja, "", "B");
  Accepted(kCaja, "", "C");
  files.FailWrites(MakeSystemError("open q", ErrorCause::kReadOnly, "Read-only file system"));
  EXPECT_FALSE(queue->Submit(kCaja, "", "D").ok());
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{
                "cola: no se pudo guardar el trabajo: disco lleno (write queue/x.json.tmp-00000000: No "
                "space left on device)",
                "cola: los trabajos vuelven a guardarse",
                "cola: no se pudo guardar el trabajo: carpeta de solo lectura (open q: Read-only file "
                "system)",
            }));
}

// A retry's progress that cannot be written leaves the job queued with its
// earlier files, which still hold a whole job.
TEST_F(QueueStorageTest, ALaterWriteThatFailsKeepsTheEarlierFile) {
  Driven();
  printers.SetStatus("win:caja", "offline");
  const std::string id = Accepted(kCaja, "", "A")["id"];
  const std::string stored = dir.Read(FileOf(id));
  files.FailWrites();
  queue->Schedule();
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_EQ(Events()[0]["state"], "queued");
  EXPECT_EQ(Events()[0]["attempts"], 1);
  EXPECT_EQ(StateOf(id), "queued");
  EXPECT_EQ(Stored(), (std::vector<std::string>{id + ".json"}));
  EXPECT_EQ(dir.Read(FileOf(id)), stored);
  EXPECT_EQ(LinesStartingWith("cola: no se pudo guardar el trabajo: disco lleno"), 1u);

  queue.reset();
  files.FailWrites(std::nullopt);
  printers.SetStatus("win:caja", "ok");
  Driven();
  queue->Load();
  EXPECT_EQ(Find(id)["attempts"], 0);
  queue->Schedule();
  ASSERT_TRUE(WaitUntil([&] { return StateOf(id) == "printed"; }));
  EXPECT_EQ(SentData("win:caja"), (std::vector<std::string>{"A"}));
}

TEST_F(QueueStorageTest, AFailedRemovalIsLogged) {
  const struct {
    const char* what;
    bool cancel;
  } cases[] = {{"printed", false}, {"cancelled", true}};
  Driven();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    files.FailRemoves(std::nullopt);
    const std::string id = Accepted(kCaja, "", "A")["id"];
    files.FailRemoves(MakeSystemError("unlink q", ErrorCause::kReadOnly, "Read-only file system"));
    if (c.cancel) {
      EXPECT_TRUE(queue->Cancel(id));
    } else {
      queue->Schedule();
      ASSERT_TRUE(WaitUntil([&] { return StateOf(id) == "printed"; }));
    }
    EXPECT_TRUE(WaitUntil([&] {
      return LinesStartingWith("cola: no se pudo borrar el archivo del trabajo " + id +
                               ", que ya terminó y volverá a la cola al reiniciar el agente (unlink q: "
                               "Read-only file system)") == 1;
    }));
    EXPECT_TRUE(dir.Exists(FileOf(id)));
  }
}

// Once its file is written a job's bytes leave memory; an attempt reads them
// back only when the printer is ready.
TEST_F(QueueStorageTest, QueuedBytesLiveOnDisk) {
  Driven();
  printers.SetStatus("win:caja", "offline");
  std::string data(2 * kLargeJobBytes, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  const std::string id = Accepted(kCaja, "", data)["id"];
  EXPECT_EQ(JobBytesHeld(), 0u);

  queue->Schedule();
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_TRUE(files.reads().empty());  // an offline printer's attempt reads nothing

  printers.SetStatus("win:caja", "ok");
  EXPECT_TRUE(queue->RetryNow(id));
  queue->Schedule();
  ASSERT_TRUE(WaitEvents(2));
  EXPECT_EQ(Events()[1]["state"], "printed");
  EXPECT_EQ(files.reads(), (std::vector<std::string>{JoinPath(QueueDir(), id + ".json")}));
  ASSERT_EQ(SentData("win:caja").size(), 1u);
  EXPECT_TRUE(SentData("win:caja")[0] == data);
  EXPECT_TRUE(WaitUntil([] { return JobBytesHeld() == 0; }));
}

// Ended jobs keep their summaries only, never their bytes.
TEST_F(QueueStorageTest, TheHistoryHoldsNoBytes) {
  first_write_after = seconds(10);
  Running(seconds(10));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Accepted(kCaja, "", std::string(2 * kLargeJobBytes, 'x'))["state"], "printed");
  }
  EXPECT_EQ(queue->List().size(), 3u);
  EXPECT_TRUE(WaitUntil([] { return JobBytesHeld() == 0; }));
}

// Bytes that cannot be read back end the job failed: it never prints
// something else, and it is not retried.
TEST_F(QueueStorageTest, AJobWhoseFileWasDamagedEndsFailed) {
  const std::string missing = "no se pudo leer el trabajo guardado: su archivo falta o no se puede leer";
  const std::string damaged = "no se pudo leer el trabajo guardado: su archivo está dañado";
  const struct {
    const char* what;
    std::function<void(const std::string& path)> damage;
    std::string error;
  } cases[] = {
      {"removed", [](const std::string& path) { std::filesystem::remove(path); }, missing},
      {"other bytes of the same size",
       [this](const std::string& path) {
         std::string text = testing::ReadFileOrEmpty(path);
         text.replace(text.find("QUFBQQ=="), 8, "QkJCQg==");
         dir.Write("queue/" + std::filesystem::path(path).filename().string(), text);
       },
       damaged},
      {"cut short",
       [this](const std::string& path) {
         const std::string text = testing::ReadFileOrEmpty(path);
         dir.Write("queue/" + std::filesystem::path(path).filename().string(),
                   text.substr(0, text.size() / 2));
       },
       damaged},
  };
  Driven();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t seen = Events().size();
    const std::string id = Accepted(kCaja, "", "AAAA")["id"];
    c.damage(JoinPath(QueueDir(), id + ".json"));
    queue->Schedule();
    ASSERT_TRUE(WaitEvents(seen + 1));
    EXPECT_EQ(LastEvent(), std::make_pair(std::string("failed"), c.error));
    EXPECT_EQ(Find(id)["error"], c.error);
    EXPECT_EQ(queue->Pending(), 0u);
    EXPECT_TRUE(printers.sent().empty());
    EXPECT_FALSE(dir.Exists(FileOf(id)));
  }
  EXPECT_EQ(LinesStartingWith("cola: no se pudo leer el trabajo "), 1u);
  EXPECT_EQ(LinesStartingWith("cola: el archivo del trabajo "), 2u);
}

// A failed attempt writes its progress, a few hundred bytes, beside the job
// file, not the job again.
TEST_F(QueueStorageTest, ARetryWritesOnlyTheProgress) {
  cfg.RetryEverySeconds = 15;
  Driven();
  printers.SetStatus("win:caja", "offline", "impresora desconectada o apagada");
  const std::string data(2 * kLargeJobBytes, 'x');
  const std::string id = Accepted(kCaja, "", data)["id"];
  for (int attempt = 1; attempt <= 2; ++attempt) {
    EXPECT_TRUE(queue->RetryNow(id));
    queue->Schedule();
    ASSERT_TRUE(WaitEvents(attempt));
  }
  const std::vector<testing::GatedEnv::Write> writes = files.writes();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].path, JoinPath(QueueDir(), id + ".json"));
  EXPECT_GT(writes[0].size, data.size() * 4 / 3);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(writes[i].path, JoinPath(QueueDir(), id + ".progress"));
    const JobProgress p{i, clock.Now().Add(seconds(15)), "impresora desconectada o apagada"};
    EXPECT_EQ(writes[i].size, EncodeProgressFile(p).size());
    EXPECT_LT(writes[i].size, 200u);
  }
  // The job prints from the file written first.
  printers.SetStatus("win:caja", "ok");
  EXPECT_TRUE(queue->RetryNow(id));
  queue->Schedule();
  ASSERT_TRUE(WaitEvents(3));
  EXPECT_EQ(Events()[2]["state"], "printed");
  EXPECT_TRUE(SentData("win:caja") == std::vector<std::string>{data});
  // The job file goes first, then its progress.
  const std::vector<std::string> log = files.log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "remove " + JoinPath(QueueDir(), id + ".json"));
  EXPECT_EQ(log.back(), "remove " + JoinPath(QueueDir(), id + ".progress"));
  EXPECT_TRUE(Stored().empty());
}

}  // namespace
}  // namespace corvane::queue
