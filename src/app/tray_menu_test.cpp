/*
 * Drives the whole tray menu over a real queue and origin store, with a fake tray, scripted
 * printers and boxes that stay open until the test answers. The menu acts on threads of its own,
 * so a test waits for an effect with WaitUntil and clicks through ClickWhenWaited; a click sent
 * too early would be dropped. What the code has surely finished, such as the setup OnReady does
 * before it returns, is checked without a wait. Stored sites and settings are put in place before
 * Start, and the menu goes before the queue.
 */
#include "app/tray_menu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>

#include "queue/queue.h"
#include "testing/fake_platform.h"
#include "testing/fake_printers.h"
#include "testing/fake_spooler.h"
#include "testing/fake_tray.h"
#include "testing/system_env.h"
#include "testing/wait_until.h"

namespace corvane::app {
namespace {

// Boxes that stay open until the test answers them, as a person would.
class GateDialogs final : public platform::Dialogs {
 public:
  platform::Answer AskYesNo(const std::string&, const std::string& message) override {
    return Open(message) ? platform::Answer::kYes : platform::Answer::kNo;
  }
  // Blocks like a question and uses up an answer whose value is ignored, so a test closes an Info
  // box with Answer too.
  void Info(const std::string&, const std::string& message) override { Open(message); }
  void Print(const std::string&, const std::string&) override { ADD_FAILURE() << "the menu prints nothing"; }

  // Closes the oldest open box with yes or no, once one is open.
  void Answer(bool yes) {
    // Waits before taking mu_, which open() locks itself. A failed assertion here leaves just this
    // helper, and the calling test goes on.
    ASSERT_TRUE(testing::WaitUntil([this] { return open() > 0; }));
    std::lock_guard<std::mutex> lock(mu_);
    answers_.push_back(yes);
    cv_.notify_all();
  }
  int open() const {
    std::lock_guard<std::mutex> lock(mu_);
    return open_;
  }
  std::vector<std::string> texts() const {
    std::lock_guard<std::mutex> lock(mu_);
    return texts_;
  }

 private:
  bool Open(const std::string& message) {
    std::unique_lock<std::mutex> lock(mu_);
    // Text and count are recorded before the wait, so the test can see the box while the menu's
    // thread is still blocked in it.
    texts_.push_back(message);
    ++open_;
    cv_.wait(lock, [this] { return !answers_.empty(); });
    const bool yes = answers_.front();
    answers_.pop_front();
    --open_;
    return yes;
  }

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<bool> answers_;
  std::vector<std::string> texts_;
  int open_ = 0;
};

// The menu over a real queue whose printers are scripted.
class TrayMenuTest : public ::testing::Test {
 protected:
  // Calls OnReady on the test's thread, without the tray's loop, so it returns with the menu built
  // and the loops waiting.
  void Start(std::chrono::milliseconds refresh = std::chrono::seconds(3)) {
    MakeMenu(refresh);
    tray.SetOnClick([this](platform::MenuId id) { menu->OnClick(id); });
    menu->OnReady();
  }
  void MakeMenu(std::chrono::milliseconds refresh = std::chrono::seconds(3)) {
    queue::QueueOptions queue_options;
    queue_options.tick = std::chrono::milliseconds(20);
    queue_options.submit_wait = std::chrono::milliseconds(200);
    // A second call replaces the queue, so a test that starts twice resets the old menu first: it
    // still refers to the old queue.
    queue = std::make_unique<queue::Queue>(testing::SystemEnv(), dir.path() + "/queue", cfg, printers,
                                           queue_options);
    queue->Start();
    TrayServices services{platform, cfg, *queue, *queue, origins};
    TrayOptions options{8765, refresh};
    options.announce = announce;
    // Read at each call, so a test can move the ages forward while the menu runs. The offset is
    // atomic because the refresher reads it on another thread.
    options.now = [this] { return Time::Now().Add(clock_ahead.load()); };
    menu = std::make_unique<TrayMenu>(services, options);
  }
  void TearDown() override {
    // The menu refers to the queue and goes first. Held printers are released before the queue is
    // destroyed, so that an attempt blocked in one can end.
    menu.reset();
    printers.ReleaseAll();
    queue.reset();
  }
  // Clicks the entry once its watcher waits, so that the click is not dropped.
  void ClickWhenWaited(const std::string& title) {
    const platform::MenuId id = tray.Find(title).id;
    // Find gives id 0 for a title that is not there, which is caught here rather than as a wait
    // that runs out.
    ASSERT_NE(id, 0) << title;
    ASSERT_TRUE(testing::WaitUntil([&] { return menu->Waiting(id); })) << title;
    ASSERT_TRUE(tray.Click(title)) << title;
  }
  // The same for the entry titled title in the submenu of the one titled parent.
  void ClickWhenWaited(const std::string& parent, const std::string& title) {
    // Several jobs have a "Cancelar" each, so the entry is looked up under its parent and the
    // click is sent by id, past the tray's lookup by title.
    const platform::MenuId id = tray.Child(tray.Find(parent).id, title).id;
    ASSERT_NE(id, 0) << parent << " / " << title;
    ASSERT_TRUE(testing::WaitUntil([&] { return menu->Waiting(id); })) << title;
    menu->OnClick(id);
  }

  std::vector<std::string> Sites() { return tray.VisibleTitles(tray.Find("Sitios permitidos").id); }

  testing::TempDir dir;
  testing::FakePaths paths{dir.path()};
  GateDialogs dialogs;
  testing::FakeSpooler spooler;
  testing::FakeAutostart autostart;
  testing::FakeShell shell;
  testing::FakeTray tray;
  testing::FakePathRules rules;
  testing::FakeGuard guard;
  testing::FakeProcessRunner processes;
  platform::Platform platform{
      testing::SystemEnv(),  paths,     rules, guard, dialogs, processes, spooler, testing::NoDevices(),
      testing::NoPictures(), autostart, shell, tray,  false};
  config::Config cfg;
  testing::FakePrinters printers;
  // Asks through the same boxes as the menu, so dialogs.Answer also decides the permission
  // questions that Decide raises.
  security::OriginStore origins{testing::SystemEnv(), dialogs};
  bool announce = false;
  std::atomic<std::chrono::nanoseconds> clock_ahead{std::chrono::nanoseconds(0)};  // the menu's clock
  std::unique_ptr<queue::Queue> queue;
  std::unique_ptr<TrayMenu> menu;  // last: stopped before what it uses goes
};

TEST_F(TrayMenuTest, BuildsTheWholeMenu) {
  Start();
  EXPECT_EQ(tray.tooltip(), "Corvane 2.0.0 — puerto 8765");
  EXPECT_EQ(
      tray.VisibleTitles(),
      (std::vector<std::string>{"Corvane v2.0.0 · puerto 8765", "Cola de impresión: vacía", "-",
                                "Imprimir ticket de prueba", "Estado de las impresoras", "Sitios permitidos",
                                "Iniciar con Windows", "Abrir carpeta de datos", "-", "Salir"}));
  const struct {
    const char* title;
    const char* tooltip;
    bool enabled;
  } cases[] = {
      {"Corvane v2.0.0 · puerto 8765", "", false},
      {"Cola de impresión: vacía", "Trabajos pendientes de imprimir", false},
      {"Imprimir ticket de prueba", "", true},
      {"Estado de las impresoras", "", true},
      {"Sitios permitidos", "Clic en un sitio para quitar su permiso", true},
      {"(ninguno todavía)", "", false},
      {"Iniciar con Windows", "", true},
      {"Abrir carpeta de datos", "", true},
      {"Salir", "", true},
  };
  for (const auto& c : cases) {
    const testing::FakeTray::Item item = tray.Find(c.title);
    EXPECT_EQ(item.entry.tooltip, c.tooltip) << c.title;
    EXPECT_EQ(item.entry.enabled, c.enabled) << c.title;
    EXPECT_EQ(item.entry.checkable, std::string(c.title) == "Iniciar con Windows") << c.title;
  }
  EXPECT_EQ(Sites(), std::vector<std::string>{"(ninguno todavía)"});
  EXPECT_FALSE(tray.Click("Corvane v2.0.0 · puerto 8765"));
  EXPECT_FALSE(tray.Click("Cola de impresión: vacía"));
}

TEST_F(TrayMenuTest, ReadyReturnsOnceTheLoopAndTheStoredSitesWait) {
  dir.Write("data/origins.json", R"({"allowed": {"https://a.example": true, "https://b.example": false}})");
  // Loaded before Start, because OnReady lists the stored sites once.
  origins.Load(dir.path() + "/data");
  Start();
  for (const char* title :
       {"Imprimir ticket de prueba", "Estado de las impresoras", "Iniciar con Windows",
        "Abrir carpeta de datos", "Salir", "✔ https://a.example", "✖ https://b.example"}) {
    // Checked without WaitUntil: OnReady must not return before these waits are in place.
    EXPECT_TRUE(menu->Waiting(tray.Find(title).id)) << title;
  }
}

TEST_F(TrayMenuTest, AutostartMarkStartsFromTheSettingAndFollowsClicks) {
  autostart.on = true;
  Start();
  EXPECT_TRUE(tray.Find("Iniciar con Windows").entry.checked);
  ClickWhenWaited("Iniciar con Windows");
  ASSERT_TRUE(testing::WaitUntil([&] { return !tray.Find("Iniciar con Windows").entry.checked; }));
  ClickWhenWaited("Iniciar con Windows");
  // SwitchAutostart changes the mark before it calls Set, so seeing the mark is not yet proof that
  // the setting was written.
  ASSERT_TRUE(testing::WaitUntil([&] { return tray.Find("Iniciar con Windows").entry.checked; }));
  ClickWhenWaited("Salir");  // the loop has handled both clicks once it waits again
  EXPECT_EQ(autostart.sets(), (std::vector<bool>{false, true}));
}

TEST_F(TrayMenuTest, OpensTheDataFolderAndQuitsOnce) {
  Start();
  ClickWhenWaited("Abrir carpeta de datos");
  ClickWhenWaited("Salir");
  ASSERT_TRUE(testing::WaitUntil([&] { return tray.quit_calls() == 1; }));
  // No wait needed: the same loop handles its clicks one after another, so the folder was opened
  // before Quit was called.
  EXPECT_EQ(shell.opened(), std::vector<std::string>{paths.DataDir()});
  EXPECT_TRUE(std::filesystem::is_directory(paths.DataDir()));
  // After quit no entry of the loop reacts.
  tray.Click("Salir");
  tray.Click("Abrir carpeta de datos");
  EXPECT_FALSE(menu->Waiting(tray.Find("Salir").id));
  EXPECT_EQ(tray.quit_calls(), 1);
  EXPECT_EQ(shell.opened().size(), 1u);
}

TEST_F(TrayMenuTest, ClicksWhileTheStatusBoxIsOpenAreDropped) {
  Start();
  ClickWhenWaited("Estado de las impresoras");
  ASSERT_TRUE(testing::WaitUntil([&] { return dialogs.open() == 1; }));
  // The loop is blocked inside Info, so its five entries are unattended together, "Salir"
  // included.
  EXPECT_FALSE(menu->Waiting(tray.Find("Salir").id));
  tray.Click("Salir");
  tray.Click("Iniciar con Windows");
  dialogs.Answer(true);
  // The dropped clicks are gone: the loop waits again and nothing happened.
  ASSERT_TRUE(testing::WaitUntil([&] { return menu->Waiting(tray.Find("Salir").id); }));
  EXPECT_EQ(tray.quit_calls(), 0);
  EXPECT_FALSE(tray.Find("Iniciar con Windows").entry.checked);
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"No hay impresoras instaladas."});
  ClickWhenWaited("Salir");
  EXPECT_TRUE(testing::WaitUntil([&] { return tray.quit_calls() == 1; }));
}

TEST_F(TrayMenuTest, RunReturnsAfterQuit) {
  std::atomic<bool> returned{false};
  // MakeMenu and not Start: Run itself hands both callbacks to the tray, and OnReady comes from
  // the tray's loop.
  MakeMenu();
  std::thread runner([&] {
    menu->Run();
    returned = true;
  });
  // Clicks come once the icon shows, when the menu is built.
  ASSERT_TRUE(testing::WaitUntil([&] { return tray.readies() == 1; }));
  EXPECT_TRUE(menu->Waiting(tray.Find("Salir").id));
  EXPECT_EQ(tray.tooltip(), "Corvane 2.0.0 — puerto 8765");
  EXPECT_FALSE(returned);
  EXPECT_TRUE(tray.Click("Salir"));
  // Returns once ClickLoop has called Quit; if it did not, the test would hang here instead of
  // failing.
  runner.join();
  EXPECT_TRUE(returned);
}

TEST_F(TrayMenuTest, StoredSitesInAscendingOrderThenNewAnswersAtTheEnd) {
  dir.Write(
      "data/origins.json",
      R"({"allowed": {"https://zeta.example": true, "http://b.example": false, "https://a.example": true}})");
  origins.Load(dir.path() + "/data");
  Start();
  // The order is by origin, not by title: "http:" comes before "https" because ':' sorts below
  // 's'.
  EXPECT_EQ(Sites(), (std::vector<std::string>{"✖ http://b.example", "✔ https://a.example",
                                               "✔ https://zeta.example"}));
  EXPECT_EQ(tray.Find("✔ https://a.example").entry.tooltip, "Clic para quitar este sitio");

  // Decide blocks until its box is answered, so it runs on a thread of its own while the test
  // answers.
  std::thread ask_yes([&] { (void)origins.Decide("https://c.example", true); });
  dialogs.Answer(true);
  ask_yes.join();
  // The entry is added from a callback on one of the store's threads, which may finish after
  // Decide has returned.
  ASSERT_TRUE(testing::WaitUntil([&] { return Sites().size() == 4; }));
  std::thread ask_no([&] { (void)origins.Decide("https://0.example", true); });
  dialogs.Answer(false);
  ask_no.join();
  ASSERT_TRUE(testing::WaitUntil([&] { return Sites().size() == 5; }));
  EXPECT_EQ(Sites(),
            (std::vector<std::string>{"✖ http://b.example", "✔ https://a.example", "✔ https://zeta.example",
                                      "✔ https://c.example", "✖ https://0.example"}));
}

TEST_F(TrayMenuTest, RemovingASiteAsksAndHidesItsEntryForGood) {
  dir.Write("data/origins.json", R"({"allowed": {"https://a.example": true}})");
  origins.Load(dir.path() + "/data");
  Start();
  EXPECT_EQ(Sites(), std::vector<std::string>{"✔ https://a.example"});

  ClickWhenWaited("✔ https://a.example");
  dialogs.Answer(false);  // No: nothing changes and it asks again next time
  ClickWhenWaited("✔ https://a.example");
  ASSERT_TRUE(testing::WaitUntil([&] { return dialogs.open() == 1; }));
  // A click while its box is open is dropped.
  EXPECT_FALSE(menu->Waiting(tray.Find("✔ https://a.example").id));
  tray.Click("✔ https://a.example");
  // Still allowed while the question is open: the store changes after a yes.
  EXPECT_TRUE(origins.Get("https://a.example"));
  dialogs.Answer(true);
  ASSERT_TRUE(testing::WaitUntil([&] { return Sites().empty(); }));
  // WatchSiteEntry removes the origin from the store before it hides the entry, so an empty
  // submenu means the store is done.
  EXPECT_EQ(origins.List(), std::vector<std::string>{});
  // Two boxes, one for each click that had a waiter; the click sent while the second was open
  // raised none.
  EXPECT_EQ(dialogs.texts().size(), 2u);
  EXPECT_EQ(dialogs.texts()[0],
            "¿Quitar el permiso de:\n\nhttps://a.example\n\nVolverá a preguntar la próxima vez que intente "
            "imprimir.");
  EXPECT_EQ(dir.Read("data/origins.json").find("a.example"), std::string::npos);

  // Decided again: a new entry at the end; the old one and the placeholder stay hidden.
  std::thread ask([&] { (void)origins.Decide("https://a.example", true); });
  dialogs.Answer(false);
  ask.join();
  ASSERT_TRUE(testing::WaitUntil([&] { return Sites().size() == 1; }));
  EXPECT_EQ(Sites(), std::vector<std::string>{"✖ https://a.example"});
}

// A job for the printer named name.
target::PrintTarget Printer(const std::string& name) { return target::SpoolerPrinter{name}; }

TEST_F(TrayMenuTest, TheQueueEntryListsFailingJobsWarnsAndClearsWhenTheyPrint) {
  // The printer submitted as "Caja" is scripted under its key, "win:" and the name in lower case.
  printers.SetStatus("win:caja", "paper_out", "sin papel");
  Start(std::chrono::milliseconds(10));
  EXPECT_EQ(tray.VisibleTitles(tray.Find("Cola de impresión: vacía").id),
            (std::vector<std::string>{"Reintentar todos", "-"}));
  // Submit succeeds although nothing prints: the jobs stay queued, which is what the menu is to
  // show.
  for (int n = 0; n < 2; ++n) ASSERT_TRUE(queue->Submit(Printer("Caja"), "Venta", "BYTES").ok());
  ASSERT_TRUE(testing::WaitUntil([&] { return tray.warning(); }));
  const testing::FakeTray::Item entry = tray.Find("Cola de impresión: 2 pendiente(s)");
  EXPECT_TRUE(entry.entry.enabled);
  // The second job has not been tried, so it has no error and JobRowTitle falls back to "en
  // espera".
  EXPECT_EQ(tray.VisibleTitles(entry.id),
            (std::vector<std::string>{"Reintentar todos", "-", "Caja · hace menos de 1 min · sin papel",
                                      "Caja · hace menos de 1 min · en espera"}));  // behind the first
  EXPECT_EQ(tray.VisibleTitles(tray.Find("Caja · hace menos de 1 min · sin papel").id),
            (std::vector<std::string>{"Reintentar ahora", "Cancelar"}));
  // The tooltip counts both jobs, but its reason comes from the one whose attempt failed.
  EXPECT_EQ(tray.tooltip(), "2 trabajos sin imprimir: Caja — sin papel");

  // Minutes later the lines say how long they have waited.
  clock_ahead = std::chrono::minutes(5);
  ASSERT_TRUE(testing::WaitUntil([&] { return tray.Find("Caja · hace 5 min · sin papel").id != 0; }));

  printers.SetStatus("win:caja", "ok");
  ClickWhenWaited("Reintentar todos");
  ASSERT_TRUE(testing::WaitUntil([&] { return printers.sent().size() == 2 && !tray.warning(); }));
  // The same id under the empty title: the entry is renamed in place, not replaced.
  ASSERT_TRUE(testing::WaitUntil([&] { return tray.Find("Cola de impresión: vacía").id == entry.id; }));
  EXPECT_FALSE(tray.Find("Cola de impresión: vacía").entry.enabled);
  EXPECT_EQ(tray.VisibleTitles(entry.id), (std::vector<std::string>{"Reintentar todos", "-"}));
  EXPECT_EQ(tray.tooltip(), "Corvane 2.0.0 — puerto 8765");
}

TEST_F(TrayMenuTest, EachJobCanBeRetriedOrCancelledFromItsLine) {
  printers.SetStatus("win:caja", "paper_out", "sin papel");
  printers.SetStatus("win:cocina", "offline", "sin conexión");
  Start(std::chrono::milliseconds(10));
  ASSERT_TRUE(queue->Submit(Printer("Caja"), "Venta", "CAJA").ok());
  ASSERT_TRUE(queue->Submit(Printer("Cocina"), "Comanda", "COCINA").ok());
  ASSERT_TRUE(
      testing::WaitUntil([&] { return tray.Find("Cocina · hace menos de 1 min · sin conexión").id != 0; }));
  // The oldest, once its own attempt has failed too.
  ASSERT_TRUE(testing::WaitUntil([&] {
    return tray.tooltip() == "2 trabajos sin imprimir: Caja — sin papel";
  })) << tray.tooltip();

  ClickWhenWaited("Caja · hace menos de 1 min · sin papel", "Cancelar");
  ASSERT_TRUE(testing::WaitUntil(
      [&] { return queue->Pending() == 1 && tray.Find("Caja · hace menos de 1 min · sin papel").id == 0; }));
  ASSERT_TRUE(
      testing::WaitUntil([&] { return tray.tooltip() == "1 trabajo sin imprimir: Cocina — sin conexión"; }));
  EXPECT_TRUE(printers.sent().empty());

  printers.SetStatus("win:cocina", "ok");
  // The id is taken now, because the row that leads to it will be gone when it is checked again.
  const platform::MenuId retry =
      tray.Child(tray.Find("Cocina · hace menos de 1 min · sin conexión").id, "Reintentar ahora").id;
  ClickWhenWaited("Cocina · hace menos de 1 min · sin conexión", "Reintentar ahora");
  ASSERT_TRUE(testing::WaitUntil([&] { return printers.sent().size() == 1 && !tray.warning(); }));
  EXPECT_EQ(printers.sent()[0].data, "COCINA");
  // A line that went takes its actions with it: a late click on them does nothing.
  ASSERT_TRUE(testing::WaitUntil([&] { return !menu->Waiting(retry); }));
  // Neither the cancel nor the retry gave a notice: QueueEntry's Click returns an empty text here,
  // and JobClickLoop then notifies nothing.
  EXPECT_TRUE(tray.notifications().empty());
}

TEST_F(TrayMenuTest, TheSubmenuListsTheOldestTenAndTheTitleCountsAll) {
  printers.SetStatus("win:caja", "paper_out", "sin papel");
  Start(std::chrono::milliseconds(10));
  for (int n = 0; n < 12; ++n) ASSERT_TRUE(queue->Submit(Printer("Caja"), "Venta", std::to_string(n)).ok());
  ASSERT_TRUE(testing::WaitUntil([&] { return tray.Find("Cola de impresión: 12 pendiente(s)").id != 0; }));
  const platform::MenuId entry = tray.Find("Cola de impresión: 12 pendiente(s)").id;
  ASSERT_TRUE(testing::WaitUntil([&] { return tray.VisibleTitles(entry).size() == 2 + kMaxJobRows; }));
  // The rows are there before the first job's attempt has failed.
  ASSERT_TRUE(testing::WaitUntil([&] {
    return tray.tooltip() == "12 trabajos sin imprimir: Caja — sin papel";
  })) << tray.tooltip();
}

TEST_F(TrayMenuTest, AJobNotYetTriedIsListedWithoutAWarning) {
  printers.Hold("win:caja");  // its first attempt waits
  Start(std::chrono::milliseconds(10));
  // Submit waits for the held attempt, for up to submit_wait, so it is called on another thread
  // while the test looks at the menu.
  std::thread submit([&] { (void)queue->Submit(Printer("Caja"), "Venta", "X"); });
  ASSERT_TRUE(
      testing::WaitUntil([&] { return tray.Find("Caja · hace menos de 1 min · imprimiendo").id != 0; }));
  // No attempt has ended, so attempts is 0 and Failing says no even though the job is printing.
  EXPECT_FALSE(tray.warning());
  EXPECT_EQ(tray.tooltip(), "Corvane 2.0.0 — puerto 8765");
  printers.Release("win:caja");
  submit.join();
}

TEST_F(TrayMenuTest, SaysItIsReadyOnlyWhenAskedAndAnswersALaterStart) {
  Start();
  EXPECT_TRUE(tray.notifications().empty());
  guard.Knock();
  EXPECT_EQ(tray.notifications(), std::vector<std::string>{"Corvane ya se está ejecutando"});
  menu.reset();
  announce = true;
  Start();
  // The fake tray keeps its notifications, so the text from the first menu is still expected ahead
  // of the new one.
  EXPECT_EQ(tray.notifications(),
            (std::vector<std::string>{"Corvane ya se está ejecutando",
                                      "Corvane está listo para imprimir (puerto 8765)"}));
}

TEST_F(TrayMenuTest, TheTestTicketSaysWhereItPrinted) {
  // Used for the notice's text alone; the job goes to the empty target, as its key below shows.
  spooler.default_printer = std::string("Caja");
  Start();
  ClickWhenWaited("Imprimir ticket de prueba");
  ASSERT_TRUE(testing::WaitUntil([&] { return !tray.notifications().empty(); }));
  EXPECT_EQ(tray.notifications(), std::vector<std::string>{"Ticket de prueba impreso en Caja"});
  EXPECT_TRUE(dialogs.texts().empty());
  const std::string key = target::TargetKey(target::PrintTarget{});
  ASSERT_EQ(printers.sent().size(), 1u);
  EXPECT_EQ(printers.sent()[0].key, key);
  EXPECT_EQ(printers.sent()[0].name, "Corvane test");
}

TEST_F(TrayMenuTest, TheTestTicketSaysWhyItWaits) {
  printers.SetStatus(target::TargetKey(target::PrintTarget{}), "not_found",
                     "no hay impresora predeterminada");
  Start();
  ClickWhenWaited("Imprimir ticket de prueba");
  ASSERT_TRUE(testing::WaitUntil([&] { return !tray.notifications().empty(); }));
  EXPECT_EQ(tray.notifications(),
            std::vector<std::string>{"El ticket de prueba quedó en cola: no hay impresora predeterminada. Se "
                                     "reintentará automáticamente."});
  // Unlike a ticket in the state "failed", this one is in the queue, which makes the notice's
  // promise of a retry true.
  EXPECT_EQ(queue->Pending(), 1u);
}

}  // namespace
}  // namespace corvane::app
