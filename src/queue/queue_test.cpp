#include "queue/queue.h"

#include <gtest/gtest.h>

#include <future>

#include "printer/real_printers.h"
#include "testing/fake_platform.h"
#include "testing/fake_spooler.h"
#include "testing/queue_fixture.h"

namespace corvane::queue {
namespace {

using platform::JoinPath;

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

using testing::kBarra;
using testing::kCaja;
using testing::kDefault;

// An attempt on the default printer through the agent's printer layer: one
// lookup of the default, and the job goes where the probe looked.
TEST(QueueAttemptTest, LooksTheDefaultPrinterUpOnce) {
  struct Case {
    const char* name;
    Result<std::string> default_printer;
    const char* state;
    const char* error;
    std::vector<std::string> printed_on;
  } cases[] = {
      {"set", std::string("Cocina"), "printed", "", {"Cocina"}},
      {"none", MakeError("no hay impresora predeterminada"), "queued", "no hay impresora predeterminada", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    config::Config cfg;
    testing::FakeSpooler spooler;
    spooler.default_printer = c.default_printer;
    spooler.states["Cocina"] = platform::SpoolerState{};
    printer::RealPrinters printers(testing::SystemEnv(), spooler, testing::NoDevices());
    QueueOptions options;
    options.submit_wait = seconds(10);
    Queue queue(testing::SystemEnv(), dir.path() + "/queue", cfg, printers, options);
    queue.Start();
    Result<Json> summary = queue.Submit(kDefault, "Ticket", "abc");
    ASSERT_TRUE(summary.ok()) << summary.error().message;
    EXPECT_EQ(summary.value()["state"], c.state);
    EXPECT_EQ(summary.value()["error"], c.error);
    EXPECT_EQ(spooler.default_lookups(), 1);
    std::vector<std::string> printed_on;
    for (const testing::FakeSpooler::Document& d : spooler.documents()) printed_on.push_back(d.printer);
    EXPECT_EQ(printed_on, c.printed_on);
  }
}

class QueueTest : public testing::QueueFixture {
 protected:
  // Another thread is writing the job's file (or about to) when the job
  // prints: the event waits until that write is done and the file removed
  // after it, so a crash never brings back a job announced as printed.
  void ExpectEventAfterTheRemoval(void (testing::GatedEnv::*close)()) {
    Driven();
    std::vector<std::string> log_at_event;
    queue->SetEmit([&](const Json& e) {
      std::lock_guard<std::mutex> lock(events_mu);
      log_at_event = files.log();
      events.push_back(e);
    });
    (files.*close)();
    auto submitted = std::async(std::launch::async, [&] { return Accepted(kCaja, "", "A"); });
    ASSERT_TRUE(testing::WaitUntil([&] { return files.stopped() == 1; }));
    const std::string id = queue->List()[0]["id"];
    queue->Schedule();
    // Sent: the outcome is recorded in memory, the file still being written.
    ASSERT_TRUE(testing::WaitUntil([&] { return printers.sent().size() == 1; }));
    files.Open();
    EXPECT_EQ(submitted.get()["state"], "printed");
    ASSERT_TRUE(WaitEvents(1));
    const std::string path = JoinPath(QueueDir(), id + ".json");
    const std::vector<std::string> want{"replace " + path, "remove " + path};
    std::lock_guard<std::mutex> lock(events_mu);
    EXPECT_EQ(log_at_event, want);
    EXPECT_FALSE(dir.Exists(FileOf(id)));
  }
};

TEST_F(QueueTest, SubmitWaitsForTheFirstAttempt) {
  Running(seconds(10));
  const Json s = Accepted(kCaja, "", "hola");
  EXPECT_EQ(s["state"], "printed");
  EXPECT_EQ(s["attempts"], 1);
  EXPECT_EQ(s["error"], "");
  EXPECT_EQ(s["printer"], "win:caja");
  EXPECT_EQ(s["name"], "Corvane ticket");
  EXPECT_EQ(s["id"].get<std::string>().size(), 12u);

  ASSERT_EQ(printers.sent().size(), 1u);
  EXPECT_EQ(printers.sent()[0].name, "Corvane ticket");
  EXPECT_EQ(printers.sent()[0].data, "hola");
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_EQ(Events()[0], (Json{{"event", "job"},
                               {"id", s["id"]},
                               {"state", "printed"},
                               {"error", ""},
                               {"attempts", 1},
                               {"printer", "win:caja"}}));
  EXPECT_FALSE(dir.Exists(FileOf(s["id"])));
  EXPECT_EQ(queue->Pending(), 0u);
}

TEST_F(QueueTest, SubmitStoresTheJobFile) {
  Driven();
  const Json s = Accepted(kDefault, "Pedido", std::string("\x1b\x40", 2));
  EXPECT_EQ(s["state"], "queued");
  EXPECT_EQ(s["attempts"], 0);
  const std::string id = s["id"];
  Result<Json> file = ParseJson(dir.Read(FileOf(id)));
  ASSERT_TRUE(file.ok());
  std::vector<std::string> keys;
  for (auto it = file.value().begin(); it != file.value().end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "target", "name", "data", "attempts", "created", "next_try",
                                            "last_error", "state"}));
  EXPECT_EQ(file.value()["target"], (Json{{"name", ""}, {"host", ""}, {"port", 0}}));
  EXPECT_EQ(file.value()["data"], "G0A=");
  EXPECT_EQ(file.value()["created"], clock.Now().Rfc3339());
  EXPECT_EQ(file.value()["next_try"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(file.value()["state"], "queued");
  // The replace went through a temporary file that is gone.
  EXPECT_EQ(testing::SystemEnv().ListFolder(QueueDir()), (std::vector<std::string>{id + ".json"}));
}

TEST_F(QueueTest, OldestJobFirstPerPrinter) {
  Driven();
  printers.Hold("win:caja");
  const std::string a = Accepted(kCaja, "a", "A")["id"];
  clock.Advance(milliseconds(1));
  const std::string b = Accepted(kCaja, "b", "B")["id"];
  const std::string c = Accepted(kBarra, "c", "C")["id"];

  queue->Schedule();
  EXPECT_EQ(StateOf(a), "printing");
  EXPECT_EQ(StateOf(b), "queued");
  ASSERT_TRUE(testing::WaitUntil([&] { return StateOf(c) == "printed"; }));

  // The printer is busy: the younger job waits.
  queue->Schedule();
  EXPECT_EQ(StateOf(b), "queued");

  // The oldest fails and waits for its retry; the younger waits behind it.
  printers.SetStatus("win:caja", "paper_out", "sin papel");
  printers.Release("win:caja");
  ASSERT_TRUE(testing::WaitUntil([&] { return Find(a)["attempts"] == 1 && StateOf(a) == "queued"; }));
  EXPECT_EQ(Find(a)["error"], "sin papel");
  queue->Schedule();
  EXPECT_EQ(StateOf(a), "queued");
  EXPECT_EQ(StateOf(b), "queued");
  EXPECT_EQ(Find(b)["attempts"], 0);
  EXPECT_EQ(printers.probes("win:caja"), 1);

  // A retry makes the oldest due at once; then the younger follows.
  printers.SetStatus("win:caja", "ok");
  EXPECT_TRUE(queue->RetryNow(a));
  queue->Schedule();
  ASSERT_TRUE(testing::WaitUntil([&] { return StateOf(a) == "printed"; }));
  queue->Schedule();
  ASSERT_TRUE(testing::WaitUntil([&] { return StateOf(b) == "printed"; }));
  EXPECT_EQ(SentData("win:caja"), (std::vector<std::string>{"A", "B"}));
}

TEST_F(QueueTest, EqualCreationTimesKeepSubmissionOrder) {
  Driven();
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(Accepted(kCaja, "", std::to_string(i))["id"]);
  for (int i = 0; i < 5; ++i) {
    queue->Schedule();
    ASSERT_TRUE(testing::WaitUntil([&] { return StateOf(ids[i]) == "printed"; }));
  }
  EXPECT_EQ(SentData("win:caja"), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
}

TEST_F(QueueTest, PrintersAreServedInParallel) {
  Running(milliseconds(0));
  // The empty name and the default printer's own name are two printers.
  printers.Hold("win:");
  printers.Hold("win:caja");
  Accepted(kDefault, "", "1");
  Accepted(kCaja, "", "2");
  EXPECT_TRUE(
      testing::WaitUntil([&] { return printers.waiting("win:") == 1 && printers.waiting("win:caja") == 1; }));
}

TEST_F(QueueTest, WakeUpStartsTheNextJobWithoutTheTicker) {
  // The wait is long enough for the attempt to begin on a loaded machine, so
  // the first job is seen hanging in it.
  Running(milliseconds(1000));
  printers.Hold("win:caja");
  const Json first = Accepted(kCaja, "", "A");
  // The attempt hangs past the wait: the summary says so.
  EXPECT_EQ(first["state"], "printing");
  EXPECT_EQ(first["attempts"], 0);
  const Json second = Accepted(kCaja, "", "B");
  EXPECT_EQ(second["state"], "queued");
  EXPECT_EQ(second["attempts"], 0);

  printers.Release("win:caja");
  // The ticker is an hour away: only the first attempt's wake-up can start the second.
  ASSERT_TRUE(testing::WaitUntil([&] { return StateOf(second["id"]) == "printed"; }));
  EXPECT_EQ(SentData("win:caja"), (std::vector<std::string>{"A", "B"}));
}

TEST_F(QueueTest, TickerDispatchesJobsThatBecameDue) {
  cfg.RetryEverySeconds = 15;
  Make(seconds(10), true, milliseconds(20));
  printers.SetStatus("net:10.0.0.9:9100", "unreachable", "no responde en la red");
  const Json s = Accepted(kBarra, "", "A");
  EXPECT_EQ(s["state"], "queued");
  EXPECT_EQ(s["error"], "no responde en la red");

  printers.SetStatus("net:10.0.0.9:9100", "ok");
  clock.Advance(seconds(15));  // due now; nothing wakes the scheduler but its ticker
  ASSERT_TRUE(testing::WaitUntil([&] { return StateOf(s["id"]) == "printed"; }));
  EXPECT_EQ(printers.probes("net:10.0.0.9:9100"), 2);
}

TEST_F(QueueTest, FailedAttemptWaitsTheRetryInterval) {
  cfg.RetryEverySeconds = 15;
  Driven();
  printers.SetStatus("win:caja", "paper_out");  // no detail: the state word is the text
  const std::string id = Accepted(kCaja, "", "A")["id"];
  const Time failed_at = clock.Now();
  queue->Schedule();
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_EQ(Events()[0]["state"], "queued");
  EXPECT_EQ(Events()[0]["error"], "paper out");
  EXPECT_EQ(Events()[0]["attempts"], 1);
  EXPECT_TRUE(printers.sent().empty());

  // The failed attempt wrote its progress beside the job file, which stays
  // as Submit wrote it.
  Result<Json> progress = ParseJson(dir.Read(ProgressOf(id)));
  ASSERT_TRUE(progress.ok());
  EXPECT_EQ(progress.value(), (Json{{"attempts", 1},
                                    {"next_try", failed_at.Add(seconds(15)).Rfc3339()},
                                    {"last_error", "paper out"}}));
  Result<Json> file = ParseJson(dir.Read(FileOf(id)));
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value()["attempts"], 0);
  EXPECT_EQ(file.value()["state"], "queued");

  clock.Advance(seconds(15) - nanoseconds(1));
  queue->Schedule();
  EXPECT_EQ(StateOf(id), "queued");
  EXPECT_EQ(printers.probes("win:caja"), 1);

  clock.Advance(nanoseconds(1));
  queue->Schedule();
  ASSERT_TRUE(WaitEvents(2));
  EXPECT_EQ(Events()[1]["attempts"], 2);
  EXPECT_EQ(printers.probes("win:caja"), 2);
}

TEST_F(QueueTest, AJobBehindOneWaitingForARetryIsAnsweredAtOnce) {
  cfg.RetryEverySeconds = 30;
  Running(seconds(10));
  printers.SetStatus("win:caja", "paper_out", "sin papel");
  const Json first = Accepted(kCaja, "", "A");
  ASSERT_EQ(first["attempts"], 1);  // failed; its retry is 30 s away
  const auto started = std::chrono::steady_clock::now();
  const Json second = Accepted(kCaja, "", "B");
  const Json third = Accepted(kCaja, "", "C");
  EXPECT_LT(std::chrono::steady_clock::now() - started, seconds(2));
  EXPECT_EQ(second["state"], "queued");
  EXPECT_EQ(second["attempts"], 0);
  EXPECT_EQ(second["error"], "en espera detrás de 1 trabajo(s) anterior(es)");
  EXPECT_EQ(third["error"], "en espera detrás de 2 trabajo(s) anterior(es)");
  // Queued means stored, and the reason is the answer's alone.
  EXPECT_TRUE(dir.Exists(FileOf(second["id"])));
  for (const Json& job : queue->List()) {
    if (job["id"] != first["id"]) {
      EXPECT_EQ(job["error"], "") << job.dump();
    }
  }
  // Another printer's job still waits for its own first attempt.
  EXPECT_EQ(Accepted(kBarra, "", "D")["state"], "printed");
}

TEST_F(QueueTest, JobFailsOnlyWhenOlderThanTheLimit) {
  cfg.MaxAgeHours = 1;
  cfg.RetryEverySeconds = 15;
  Driven();
  printers.SetSendError("net:10.0.0.9:9100", "no se puede conectar a 10.0.0.9:9100: rechazada");
  const std::string id = Accepted(kBarra, "", "A")["id"];

  // Exactly as old as the limit: retried.
  clock.Advance(hours(1));
  queue->Schedule();
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_EQ(Events()[0]["state"], "queued");
  EXPECT_TRUE(dir.Exists(FileOf(id)));

  // Older: given up.
  clock.Advance(seconds(15));
  queue->Schedule();
  ASSERT_TRUE(WaitEvents(2));
  EXPECT_EQ(Events()[1]["state"], "failed");
  EXPECT_EQ(Events()[1]["error"], "no se puede conectar a 10.0.0.9:9100: rechazada");
  EXPECT_EQ(Events()[1]["attempts"], 2);
  EXPECT_EQ(StateOf(id), "failed");
  EXPECT_EQ(queue->Pending(), 0u);
  EXPECT_FALSE(dir.Exists(FileOf(id)));
}

TEST_F(QueueTest, CancelAndRetryAnswers) {
  Driven();
  printers.Hold("win:caja");
  const std::string a = Accepted(kCaja, "", "A")["id"];
  clock.Advance(milliseconds(1));
  const std::string b = Accepted(kCaja, "", "B")["id"];
  queue->Schedule();
  ASSERT_EQ(StateOf(a), "printing");

  EXPECT_FALSE(queue->Cancel(a));   // being printed: goes on
  EXPECT_TRUE(queue->RetryNow(a));  // live, nothing changes
  EXPECT_EQ(StateOf(a), "printing");
  EXPECT_FALSE(queue->Cancel("ffffffffffff"));
  EXPECT_FALSE(queue->RetryNow("ffffffffffff"));

  EXPECT_TRUE(queue->Cancel(b));
  EXPECT_FALSE(queue->Cancel(b));
  EXPECT_FALSE(queue->RetryNow(b));
  EXPECT_FALSE(dir.Exists(FileOf(b)));
  const Json list = queue->List();
  EXPECT_EQ(list.back()["id"], b);
  EXPECT_EQ(list.back()["state"], "cancelled");
  EXPECT_EQ(queue->Pending(), 1u);

  printers.Release("win:caja");
  ASSERT_TRUE(testing::WaitUntil([&] { return StateOf(a) == "printed"; }));
  EXPECT_EQ(SentData("win:caja"), (std::vector<std::string>{"A"}));
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_EQ(Events().size(), 1u);  // a cancel sends no event
}

TEST_F(QueueTest, SubmitReportsACancelThatCameMeanwhile) {
  Driven(milliseconds(300));
  auto summary = std::async(std::launch::async, [&] { return Accepted(kCaja, "", "A"); });
  ASSERT_TRUE(testing::WaitUntil([&] { return queue->Pending() == 1; }));
  const std::string id = queue->List()[0]["id"];
  EXPECT_TRUE(queue->Cancel(id));
  EXPECT_EQ(summary.get()["state"], "cancelled");
}

TEST_F(QueueTest, HistoryKeepsTheNewestFifty) {
  Driven();
  std::vector<std::string> ids;
  for (int i = 0; i < 62; ++i) {
    ids.push_back(Accepted(kCaja, "", "x")["id"]);
    clock.Advance(milliseconds(1));
  }
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(queue->Cancel(ids[i]));

  const Json list = queue->List();
  ASSERT_EQ(list.size(), 52u);
  EXPECT_EQ(list[0]["id"], ids[60]);
  EXPECT_EQ(list[1]["id"], ids[61]);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(list[2 + i]["id"], ids[10 + i]);
  EXPECT_EQ(queue->Pending(), 2u);
}

TEST_F(QueueTest, AttemptsHappenWithoutASink) {
  QueueOptions o;
  o.clock = &clock;
  o.submit_wait = milliseconds(0);
  queue = std::make_unique<Queue>(files, QueueDir(), cfg, printers, o);
  const std::string id = Accepted(kCaja, "", "A")["id"];
  queue->Schedule();
  ASSERT_TRUE(testing::WaitUntil([&] { return StateOf(id) == "printed"; }));
  EXPECT_EQ(queue->Pending(), 0u);
  EXPECT_TRUE(Events().empty());
}

// A job that prints at its first attempt, within the grace, is never written.
TEST_F(QueueTest, JobPrintedAtOnceNeverTouchesTheDisk) {
  first_write_after = seconds(10);
  Running(seconds(10));
  const Json s = Accepted(kCaja, "", "A");
  EXPECT_EQ(s["state"], "printed");
  EXPECT_TRUE(files.log().empty());
}

// Whatever Submit answers other than an ended job, the job is in its file
// by then.
TEST_F(QueueTest, LiveJobIsStoredBeforeSubmitReturns) {
  first_write_after = milliseconds(20);
  Running(milliseconds(150));
  printers.SetStatus("win:caja", "offline");
  printers.Hold("net:10.0.0.9:9100");
  struct Case {
    const char* what;
    target::PrintTarget target;
    const char* state;
    int attempts;
  };
  const Case cases[] = {
      {"the first attempt failed", kCaja, "queued", 1},
      {"the attempt hangs past the wait", kBarra, "printing", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Json s = Accepted(c.target, "", "A");
    EXPECT_EQ(s["state"], c.state);
    Result<Json> file = ParseJson(dir.Read(FileOf(s["id"])));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file.value()["attempts"], c.attempts);
  }
}

// An attempt still running at the grace: the job is written then, and
// removed once it prints.
TEST_F(QueueTest, UnsettledJobIsWrittenAtTheGrace) {
  first_write_after = milliseconds(20);
  Running(seconds(10));
  printers.Hold("win:caja");
  auto submitted = std::async(std::launch::async, [&] { return Accepted(kCaja, "", "A"); });
  ASSERT_TRUE(testing::WaitUntil([&] { return files.log().size() == 1; }));
  const std::string id = queue->List()[0]["id"];
  EXPECT_EQ(StateOf(id), "printing");
  // A restart must find the job to send again, not one marked as being sent.
  Result<Json> file = ParseJson(dir.Read(FileOf(id)));
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value()["state"], "queued");
  printers.Release("win:caja");
  EXPECT_EQ(submitted.get()["state"], "printed");
  const std::string path = JoinPath(QueueDir(), id + ".json");
  EXPECT_EQ(files.log(), (std::vector<std::string>{"replace " + path, "remove " + path}));
}

TEST_F(QueueTest, EventWaitsForASlowWriteAndTheRemovalAfterIt) {
  ExpectEventAfterTheRemoval(&testing::GatedEnv::CloseReplaces);
}

TEST_F(QueueTest, EventWaitsForAWriteNotYetBegun) {
  ExpectEventAfterTheRemoval(&testing::GatedEnv::CloseNextMakeDir);
}

// queue.cancel answers true only once the job's file is gone, even while
// another thread is still writing it.
TEST_F(QueueTest, CancelAnswersOnceTheFileIsGone) {
  Driven();
  files.CloseReplaces();
  auto submitted = std::async(std::launch::async, [&] { return Accepted(kCaja, "", "A"); });
  ASSERT_TRUE(testing::WaitUntil([&] { return files.stopped() == 1; }));
  const std::string id = queue->List()[0]["id"];
  std::vector<std::string> log_at_answer;
  auto cancelled = std::async(std::launch::async, [&] {
    const bool answer = queue->Cancel(id);
    log_at_answer = files.log();
    return answer;
  });
  ASSERT_TRUE(testing::WaitUntil([&] { return StateOf(id) == "cancelled"; }));
  files.Open();
  EXPECT_TRUE(cancelled.get());
  const std::string path = JoinPath(QueueDir(), id + ".json");
  EXPECT_EQ(log_at_answer, (std::vector<std::string>{"replace " + path, "remove " + path}));
  EXPECT_FALSE(dir.Exists(FileOf(id)));
  EXPECT_EQ(submitted.get()["state"], "cancelled");
}

TEST_F(QueueTest, JobsSurviveARestart) {
  cfg.RetryEverySeconds = 15;
  Driven();
  printers.SetStatus("win:caja", "offline", "impresora desconectada o apagada");
  const Json s = Accepted(kCaja, "Pedido", "A");
  queue->Schedule();
  ASSERT_TRUE(WaitEvents(1));
  queue.reset();

  printers.SetStatus("win:caja", "ok");
  Driven();
  queue->Load();
  const Json back = Find(s["id"]);
  ASSERT_FALSE(back.is_null());
  EXPECT_EQ(back["state"], "queued");
  EXPECT_EQ(back["attempts"], 1);
  EXPECT_EQ(back["error"], "impresora desconectada o apagada");
  EXPECT_EQ(back["created"], s["created"]);
  EXPECT_EQ(back["name"], "Pedido");

  // The stored next_try is still waited for.
  queue->Schedule();
  EXPECT_EQ(StateOf(s["id"]), "queued");
  clock.Advance(seconds(15));
  queue->Schedule();
  ASSERT_TRUE(testing::WaitUntil([&] { return StateOf(s["id"]) == "printed"; }));
  // The list shows the job printed just before its file is removed (the
  // event waits for the removal); the removal follows.
  EXPECT_TRUE(testing::WaitUntil([&] { return !dir.Exists(FileOf(s["id"])); }));
}

}  // namespace
}  // namespace corvane::queue
