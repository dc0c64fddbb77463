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
#include "testing/fake_submitter.h"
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
  void Info(const std::string&, const std::string& message) override { Open(message); }
  void Print(const std::string&, const std::string&) override { ADD_FAILURE() << "the menu prints nothing"; }

  // Closes the oldest open box with yes or no, once one is open.
  void Answer(bool yes) {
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

class TrayMenuTest : public ::testing::Test {
 protected:
  void Start(queue::JobSubmitter& queue, std::chrono::milliseconds refresh = std::chrono::seconds(3)) {
    TrayServices services{platform, cfg, queue, [this] { return pending.load(); }, origins};
    menu = std::make_unique<TrayMenu>(services, TrayOptions{8765, refresh});
    tray.SetOnClick([this](platform::MenuId id) { menu->OnClick(id); });
    menu->OnReady();
  }
  void Start() { Start(submitter); }

  // Clicks the entry once its watcher waits, so that the click is not dropped.
  void ClickWhenWaited(const std::string& title) {
    const platform::MenuId id = tray.Find(title).id;
    ASSERT_NE(id, 0) << title;
    ASSERT_TRUE(testing::WaitUntil([&] { return menu->Waiting(id); })) << title;
    ASSERT_TRUE(tray.Click(title)) << title;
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
  platform::Platform platform{testing::SystemEnv(),  paths,     rules, guard, dialogs, processes, spooler,
                              testing::NoPictures(), autostart, shell, tray,  false};
  config::Config cfg;
  testing::FakeSubmitter submitter;
  std::atomic<std::size_t> pending{0};
  security::OriginStore origins{testing::SystemEnv(), dialogs};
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
  origins.Load(dir.path() + "/data");
  Start();
  for (const char* title :
       {"Imprimir ticket de prueba", "Estado de las impresoras", "Iniciar con Windows",
        "Abrir carpeta de datos", "Salir", "✔ https://a.example", "✖ https://b.example"}) {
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
  ASSERT_TRUE(testing::WaitUntil([&] { return tray.Find("Iniciar con Windows").entry.checked; }));
  ClickWhenWaited("Salir");  // the loop has handled both clicks once it waits again
  EXPECT_EQ(autostart.sets(), (std::vector<bool>{false, true}));
}

TEST_F(TrayMenuTest, OpensTheDataFolderAndQuitsOnce) {
  Start();
  ClickWhenWaited("Abrir carpeta de datos");
  ClickWhenWaited("Salir");
  ASSERT_TRUE(testing::WaitUntil([&] { return tray.quit_calls() == 1; }));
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
  TrayServices services{platform, cfg, submitter, [] { return std::size_t{0}; }, origins};
  menu = std::make_unique<TrayMenu>(services, TrayOptions{8766});
  std::thread runner([&] {
    menu->Run();
    returned = true;
  });
  ASSERT_TRUE(
      testing::WaitUntil([&] { return tray.Find("Salir").id != 0 && menu->Waiting(tray.Find("Salir").id); }));
  EXPECT_EQ(tray.tooltip(), "Corvane 2.0.0 — puerto 8766");
  EXPECT_FALSE(returned);
  tray.Click("Salir");
  runner.join();
  EXPECT_TRUE(returned);
}

TEST_F(TrayMenuTest, StoredSitesInAscendingOrderThenNewAnswersAtTheEnd) {
  dir.Write(
      "data/origins.json",
      R"({"allowed": {"https://zeta.example": true, "http://b.example": false, "https://a.example": true}})");
  origins.Load(dir.path() + "/data");
  Start();
  EXPECT_EQ(Sites(), (std::vector<std::string>{"✖ http://b.example", "✔ https://a.example",
                                               "✔ https://zeta.example"}));
  EXPECT_EQ(tray.Find("✔ https://a.example").entry.tooltip, "Clic para quitar este sitio");

  std::thread ask_yes([&] { (void)origins.Decide("https://c.example", true); });
  dialogs.Answer(true);
  ask_yes.join();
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
  EXPECT_TRUE(origins.Get("https://a.example"));
  dialogs.Answer(true);
  ASSERT_TRUE(testing::WaitUntil([&] { return Sites().empty(); }));
  EXPECT_EQ(origins.List(), std::vector<std::string>{});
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

TEST_F(TrayMenuTest, QueueTitleFollowsThePendingCount) {
  pending = 3;
  Start(submitter, std::chrono::milliseconds(10));
  ASSERT_TRUE(testing::WaitUntil([&] { return tray.Find("Cola de impresión: 3 pendiente(s)").id != 0; }));
  const platform::MenuId id = tray.Find("Cola de impresión: 3 pendiente(s)").id;
  pending = 0;
  ASSERT_TRUE(testing::WaitUntil([&] { return tray.Find("Cola de impresión: vacía").id == id; }));
  const testing::FakeTray::Item item = tray.Find("Cola de impresión: vacía");
  EXPECT_FALSE(item.entry.enabled);
  EXPECT_EQ(item.entry.tooltip, "Trabajos pendientes de imprimir");
}

// The test ticket through a real queue whose default printer is scripted.
class TestTicketMenuTest : public TrayMenuTest {
 protected:
  void StartWithQueue() {
    queue::QueueOptions options;
    options.tick = std::chrono::milliseconds(20);
    options.submit_wait = std::chrono::milliseconds(200);
    queue =
        std::make_unique<queue::Queue>(testing::SystemEnv(), dir.path() + "/queue", cfg, printers, options);
    queue->Start();
    Start(*queue);
  }
  void TearDown() override {
    menu.reset();
    printers.ReleaseAll();
    queue.reset();
  }
  const std::string key = target::TargetKey(target::PrintTarget{});
  testing::FakePrinters printers;
  std::unique_ptr<queue::Queue> queue;
};

TEST_F(TestTicketMenuTest, PrintedShowsNothing) {
  StartWithQueue();
  ClickWhenWaited("Imprimir ticket de prueba");
  ClickWhenWaited("Salir");
  EXPECT_TRUE(dialogs.texts().empty());
  ASSERT_EQ(printers.sent().size(), 1u);
  EXPECT_EQ(printers.sent()[0].key, key);
  EXPECT_EQ(printers.sent()[0].name, "Corvane test");
}

TEST_F(TestTicketMenuTest, AFailedAttemptShowsItsError) {
  printers.SetStatus(key, "not_found", "no hay impresora predeterminada");
  StartWithQueue();
  ClickWhenWaited("Imprimir ticket de prueba");
  ASSERT_TRUE(testing::WaitUntil([&] { return dialogs.open() == 1; }));
  EXPECT_EQ(dialogs.texts(),
            std::vector<std::string>{"El ticket de prueba quedó en cola.\nMotivo: no hay impresora "
                                     "predeterminada\n\nSe reintentará automáticamente."});
  EXPECT_EQ(queue->Pending(), 1u);
  dialogs.Answer(true);
}

TEST_F(TestTicketMenuTest, AnAttemptStillRunningShowsAnEmptyReason) {
  printers.Hold(key);
  StartWithQueue();
  ClickWhenWaited("Imprimir ticket de prueba");
  ASSERT_TRUE(testing::WaitUntil([&] { return dialogs.open() == 1; }));
  EXPECT_EQ(dialogs.texts(),
            std::vector<std::string>{
                "El ticket de prueba quedó en cola.\nMotivo: \n\nSe reintentará automáticamente."});
  dialogs.Answer(true);
}

}  // namespace
}  // namespace corvane::app
