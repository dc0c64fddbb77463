// The CUPS spooler against a private cupsd whose queues lead to the printer
// emulator.
#include "platform/posix/cups_spooler.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "printer/real_printers.h"
#include "printer/spooler_status.h"
#include "printer/transports.h"
#include "testing/fake_platform.h"
#include "testing/posix/peers.h"
#include "testing/system_env.h"

namespace corvane::platform {
namespace {

// All 256 byte values once, NUL and the control characters included, so a path that stops at a NUL
// or translates line ends shows up as a difference.
std::string AllBytes() {
  std::string data;
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  return data;
}

// The jobs CUPS knows for a queue, finished ones included.
std::vector<std::string> JobTitles(const std::string& queue) {
  cups_job_t* jobs = nullptr;
  // The 0 asks for every user's jobs, not just ours. On failure the count is -1, so the loop adds
  // nothing and the list is empty.
  const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
  std::vector<std::string> titles;
  for (int i = 0; i < n; ++i) titles.emplace_back(jobs[i].title);
  cupsFreeJobs(n, jobs);
  return titles;
}

// One emulator and one cupsd serve the whole suite, so queues, jobs and the default printer
// outlive a test. Tests therefore compare against counts taken beforehand, or put a queue back as
// they found it.
class CupsSpoolerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir();
    record_ = dir_->path() + "/received";
    emulator_ = new testing::EmulatorProcess();
    cupsd_ = new testing::PrivateCupsd();
    const Status s = StartPeers();
    setup_error_ = s.ok() ? "" : s.message();
  }

  // A failure here must still let TearDownTestSuite stop what did start.
  static Status StartPeers() {
    // Each step runs only while s is ok, so s keeps the first failure and its message.
    Status s = emulator_->Start({"--record", record_});
    if (s.ok()) s = cupsd_->Start(dir_->path() + "/cups");
    // libcups reads its server once per thread, so the environment must name the private one
    // before this thread's first call to it.
    if (s.ok()) cupsd_->Export();
    const std::string device = "socket://127.0.0.1:" + std::to_string(emulator_->port());
    // Created out of order: CUPS lists them by name.
    if (s.ok()) s = cupsd_->AddQueue("Zeta", device);
    if (s.ok()) s = cupsd_->AddQueue("Caja", device);
    if (s.ok()) s = cupsd_->AddQueue("archivo", "file://" + dir_->path() + "/archivo.out");
    // Never printed to; its reasons are forced by the tests.
    if (s.ok()) s = cupsd_->AddQueue("Estado", "socket://127.0.0.1:1");
    return s;
  }

  // A fatal failure in SetUp makes gtest skip the test body, so each test reports the setup error
  // instead of running without its peers.
  void SetUp() override { ASSERT_EQ(setup_error_, ""); }

  static void TearDownTestSuite() {
    // The reverse of the order of creation: cupsd goes first because its queues lead to the
    // emulator, and the folder last because both were given paths inside it.
    delete cupsd_;  // cancels every job, stops cupsd by its PID
    delete emulator_;
    delete dir_;
  }

  std::unique_ptr<Spooler> spooler_ = MakeCupsSpooler();
  static testing::TempDir* dir_;
  static std::string record_;
  static std::string setup_error_;
  static testing::EmulatorProcess* emulator_;
  static testing::PrivateCupsd* cupsd_;
};

testing::TempDir* CupsSpoolerTest::dir_;
std::string CupsSpoolerTest::record_;
std::string CupsSpoolerTest::setup_error_;
testing::EmulatorProcess* CupsSpoolerTest::emulator_;
testing::PrivateCupsd* CupsSpoolerTest::cupsd_;

TEST_F(CupsSpoolerTest, ListsQueuesInCupsOrder) {
  Result<std::vector<std::string>> names = spooler_->ListPrinters();
  ASSERT_TRUE(names.ok()) << names.error().message;
  // The order ignores letter case; by byte value the lower-case archivo would come last.
  EXPECT_EQ(names.value(), (std::vector<std::string>{"archivo", "Caja", "Estado", "Zeta"}));
}

TEST_F(CupsSpoolerTest, DefaultPrinterOnceSet) {
  // Needs a server on which no default was set yet. The SetDefault below lasts for the rest of the
  // suite, so no earlier test may set one.
  Result<std::string> d = spooler_->DefaultPrinter();
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error().message, "no hay impresora predeterminada");
  // An empty printer name stands for the default one, so it fails with the same words.
  Status s = printer::SpoolerRawPrint(*spooler_, "", "Ticket", "x");
  EXPECT_EQ(s.message(), "no hay impresora predeterminada");
  printer::PrinterStatus st = printer::RealPrinters(testing::SystemEnv(), *spooler_, testing::NoDevices())
                                  .Probe(target::PrintTarget{});
  EXPECT_EQ(st.Printer, "");
  EXPECT_EQ(st.State, "not_found");
  EXPECT_EQ(st.Detail, "no hay impresora predeterminada");

  ASSERT_TRUE(cupsd_->SetDefault("Caja").ok());
  d = spooler_->DefaultPrinter();
  ASSERT_TRUE(d.ok()) << d.error().message;
  EXPECT_EQ(d.value(), "Caja");
  st = printer::RealPrinters(testing::SystemEnv(), *spooler_, testing::NoDevices())
           .Probe(target::PrintTarget{});
  EXPECT_EQ(st.Printer, "Caja");
  EXPECT_EQ(st.State, "ok");
}

TEST_F(CupsSpoolerTest, EveryByteArrivesUnchanged) {
  // The emulator's record grows with each job that reaches it, so only what follows this size
  // belongs to this test.
  const std::size_t before = testing::ReadFileOrEmpty(record_).size();
  const std::string data = AllBytes();
  printer::RealPrinters printers(testing::SystemEnv(), *spooler_, testing::NoDevices());
  Status s = printers.Send(target::SpoolerPrinter{"caja"}, "Pedido 42", data);  // names match in any case
  ASSERT_TRUE(s.ok()) << s.message();
  // PrintRaw returns once the scheduler has taken the document; the bytes reach the emulator
  // later, hence the wait.
  const std::string got = testing::WaitForFileSize(record_, before + data.size());
  ASSERT_EQ(got.size(), before + data.size());
  EXPECT_EQ(got.substr(before), data);
  const std::vector<std::string> titles = JobTitles("Caja");
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Pedido 42"), titles.end());
}

TEST_F(CupsSpoolerTest, FileQueueGetsTheBytes) {
  const std::string data = "\x1b@Hola\n\x1dV\x00" + AllBytes();
  ASSERT_TRUE(spooler_->PrintRaw("archivo", "", data).ok());  // a job without a name too
  // Compares the whole file, so no other test may print to archivo.
  EXPECT_EQ(testing::WaitForFileSize(dir_->path() + "/archivo.out", data.size()), data);
}

TEST_F(CupsSpoolerTest, EmptyDataChecksThePrinterOnly) {
  // Finished jobs of other tests are counted too, so the check is that the number stays the same,
  // not that it is zero.
  const std::size_t jobs = JobTitles("Caja").size();
  EXPECT_TRUE(spooler_->PrintRaw("Caja", "Vacío", "").ok());
  EXPECT_EQ(JobTitles("Caja").size(), jobs);
  // The printer is looked up before the empty data ends the job, so an unknown name still fails.
  Status s = spooler_->PrintRaw("Nadie", "Vacío", "");
  EXPECT_EQ(s.message(), "no se puede abrir la impresora \"Nadie\": The printer or class does not exist.");
}

TEST_F(CupsSpoolerTest, UnknownAndOddNames) {
  // Caja/copia begins with a real queue's name and must still count as unknown.
  const std::string names[] = {"Nadie",   "a b",   "Caja/copia",           "../../etc/passwd",
                               "%s%n%x",  "ñandú", std::string(5000, 'x'), "\x1b[31m",
                               "\xff\xfe"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 40));
    Status s = printer::SpoolerRawPrint(*spooler_, name, "Ticket", "x");
    // rfind from position 0 that returns 0 means "starts with". What follows is the text from
    // CUPS, which is pinned only for Nadie below.
    EXPECT_EQ(s.message().rfind("no se puede abrir la impresora \"", 0), 0u) << s.message();
    const printer::PrinterStatus st = printer::SpoolerStatus(*spooler_, name);
    EXPECT_EQ(st.Printer, name);
    EXPECT_EQ(st.State, "not_found");
    EXPECT_EQ(st.Detail.rfind("impresora no encontrada: ", 0), 0u) << st.Detail;
    EXPECT_GT(st.Detail.size(), std::string("impresora no encontrada: ").size());
  }
  // The explicit length of 6 keeps the NUL and the x. Read as a C string the name would end at the
  // NUL and match the real queue Caja, so it has to be refused before it gets to CUPS.
  const std::string nul("Caja\0x", 6);
  EXPECT_EQ(printer::SpoolerRawPrint(*spooler_, nul, "Ticket", "x").message(),
            "nombre de impresora no válido: contiene un carácter NUL");
  EXPECT_EQ(printer::SpoolerStatus(*spooler_, nul).State, "not_found");
  EXPECT_EQ(printer::SpoolerRawPrint(*spooler_, "Nadie", "Ticket", "x").message(),
            "no se puede abrir la impresora \"Nadie\": The printer or class does not exist.");
  EXPECT_EQ(printer::SpoolerStatus(*spooler_, "Nadie").Detail,
            "impresora no encontrada: The printer or class does not exist.");
}

TEST_F(CupsSpoolerTest, ForcedReasonsGiveTheirStates) {
  struct Case {
    const char* reasons;
    const char* state;
    const char* warning;
  } cases[] = {
      {"offline-report", "offline", ""},
      {"media-empty-error", "paper_out", ""},
      {"media-needed", "paper_out", ""},
      {"cover-open", "cover_open", ""},
      {"door-open-report", "cover_open", ""},
      {"media-jam", "paper_jam", ""},
      {"toner-empty-error", "error", ""},
      {"media-low-report", "ok", "paper_low"},
      {"media-low-report,media-jam", "paper_jam", "paper_low"},
      {"connecting-to-device", "ok", ""},
      {"none", "ok", ""},
  };
  // A low-paper reason fills only Warning and leaves the state ok, so together with a jam both
  // fields are set. The closing "none" case leaves the queue ok for the steps after the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reasons);
    ASSERT_TRUE(cupsd_->SetReasons("Estado", c.reasons).ok());
    const printer::PrinterStatus st = printer::SpoolerStatus(*spooler_, "Estado");
    EXPECT_EQ(st.Printer, "Estado");
    EXPECT_EQ(st.State, c.state);
    EXPECT_EQ(st.Warning, c.warning);
    // A warning alone does not take the printer offline: media-low-report is still Online.
    EXPECT_EQ(st.Online, st.State == "ok");
  }
  // A stopped queue is paused until it is started again.
  ASSERT_EQ(cupsd_->Tool({"cupsdisable", "Estado"}).exit_code, 0);
  printer::PrinterStatus st = printer::SpoolerStatus(*spooler_, "Estado");
  EXPECT_EQ(st.State, "paused");
  EXPECT_EQ(st.Detail, "impresora en pausa");
  EXPECT_EQ(st.Raw, spooler_bits::kPaused);
  ASSERT_EQ(cupsd_->Tool({"cupsenable", "Estado"}).exit_code, 0);
  EXPECT_EQ(printer::SpoolerStatus(*spooler_, "Estado").State, "ok");
}

TEST_F(CupsSpoolerTest, RefusedJobCarriesCupsWords) {
  ASSERT_EQ(cupsd_->Tool({"cupsreject", "Estado"}).exit_code, 0);
  Status s = spooler_->PrintRaw("Estado", "Ticket", "x");
  // The refusal comes when the job is created, before any document is sent, hence the
  // StartDocPrinter prefix. EXPECT rather than ASSERT lets the test go on to cupsaccept if the
  // text differs.
  EXPECT_EQ(s.message(), "StartDocPrinter: Destination \"Estado\" is not accepting jobs.");
  ASSERT_EQ(cupsd_->Tool({"cupsaccept", "Estado"}).exit_code, 0);
}

// libcups reads the server once per thread: another server is asked from a
// fresh thread while the environment names it.
template <typename F>
void WithServer(const std::string& socket, F ask) {
  // CUPS_SERVER must already be set, as a null result cannot make a string.
  const std::string saved = std::getenv("CUPS_SERVER");
  ::setenv("CUPS_SERVER", socket.c_str(), 1);
  // Joined before the old value is restored, so ask runs entirely under the other server and may
  // capture the caller's locals by reference.
  std::thread(ask).join();
  ::setenv("CUPS_SERVER", saved.c_str(), 1);
}

TEST_F(CupsSpoolerTest, NoSchedulerListsNoPrinters) {
  // Both start with the opposite of the expected outcome, so the checks fail if the lambda never
  // assigns them.
  Result<std::vector<std::string>> names = MakeError("not asked");
  Result<std::string> def = std::string();
  // Nothing listens on this socket. ListPrinters turns that into an empty list, while
  // DefaultPrinter reports it as having no default.
  WithServer(dir_->path() + "/missing.sock", [&] {
    names = spooler_->ListPrinters();
    def = spooler_->DefaultPrinter();
  });
  ASSERT_TRUE(names.ok()) << names.error().message;
  EXPECT_TRUE(names->empty());
  ASSERT_FALSE(def.ok());
  EXPECT_EQ(def.error().message, "no hay impresora predeterminada");
}

TEST_F(CupsSpoolerTest, SchedulerWithoutQueuesListsNone) {
  testing::PrivateCupsd empty;
  ASSERT_TRUE(empty.Start(dir_->path() + "/empty").ok());
  Result<std::vector<std::string>> names = MakeError("not asked");
  Result<std::string> def = std::string();
  WithServer(empty.socket(), [&] {
    names = spooler_->ListPrinters();
    def = spooler_->DefaultPrinter();
  });
  // The answers are already stored, so the server can stop before an ASSERT ends the test early.
  empty.Stop();
  ASSERT_TRUE(names.ok()) << names.error().message;
  EXPECT_TRUE(names->empty());
  ASSERT_FALSE(def.ok());
  EXPECT_EQ(def.error().message, "no hay impresora predeterminada");
}

}  // namespace
}  // namespace corvane::platform
