/*
 * Builds the tray menu and runs the threads that act on its clicks. The tray's callback hands a
 * click to the board, which wakes the thread waiting for that entry: one loop for the fixed
 * entries, one for the queue's jobs and one watcher per site entry. Stored sites are listed once
 * in OnReady; sites answered later arrive through a callback on the origin store, which reaches
 * the menu through a shared hook.
 */
#include "app/tray_menu.h"

#include "app/tray_actions.h"
#include "util/version.h"

namespace corvane::app {

using platform::Entry;
using platform::MenuEntry;
using platform::MenuId;

namespace {

std::string IdleTooltip(int port) {
  return std::string(kAppName) + " " + kAppVersion + " — puerto " + std::to_string(port);
}

}  // namespace

TrayMenu::TrayMenu(TrayServices services, TrayOptions options)
    : s_(std::move(services)),
      options_(std::move(options)),
      queue_entry_(s_.platform.tray, s_.jobs, IdleTooltip(options_.port), options_.now) {
  sites_hook_->menu = this;
}

TrayMenu::~TrayMenu() {
  s_.origins.SetOnAdd(nullptr);
  {
    // Waits for a callback that is adding an entry; one that starts later finds menu null and
    // returns. Clearing the store's callback alone would not cover those already on their way.
    std::lock_guard<std::mutex> lock(sites_hook_->mu);
    sites_hook_->menu = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  refresher_.Stop();
  clicks_.Close();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mu_);
    threads.swap(threads_);
  }
  for (std::thread& t : threads) t.join();
}

void TrayMenu::Run() {
  s_.platform.tray.Run([this] { OnReady(); }, [this](MenuId id) { OnClick(id); });
}

void TrayMenu::Spawn(std::function<void()> body) {
  std::lock_guard<std::mutex> lock(mu_);
  // A thread added after the destructor has swapped threads_ out would not be joined, and
  // destroying a joinable std::thread ends the process.
  if (stopping_) return;
  threads_.emplace_back(std::move(body));
}

void TrayMenu::OnReady() {
  platform::Tray& tray = s_.platform.tray;
  const std::string port = std::to_string(options_.port);
  tray.Add(platform::kTrayMenuRoot,
           Entry(std::string(kAppName) + " v" + kAppVersion + " · puerto " + port, "", false));
  queue_entry_.Build();
  tray.AddSeparator(platform::kTrayMenuRoot);
  test_ticket_ = tray.Add(platform::kTrayMenuRoot, Entry("Imprimir ticket de prueba"));
  status_report_ = tray.Add(platform::kTrayMenuRoot, Entry("Estado de las impresoras"));
  sites_ = tray.Add(platform::kTrayMenuRoot,
                    Entry("Sitios permitidos", "Clic en un sitio para quitar su permiso"));
  placeholder_ = tray.Add(sites_, Entry("(ninguno todavía)", "", false));
  MenuEntry autostart = Entry(s_.platform.autostart.MenuTitle());
  autostart.checkable = true;
  autostart.checked = autostart_on_ = s_.platform.autostart.Enabled();
  autostart_ = tray.Add(platform::kTrayMenuRoot, autostart);
  data_folder_ = tray.Add(platform::kTrayMenuRoot, Entry("Abrir carpeta de datos"));
  tray.AddSeparator(platform::kTrayMenuRoot);
  quit_ = tray.Add(platform::kTrayMenuRoot, Entry("Salir"));

  {
    // The stored sites, in ascending order; answers given from here on wait
    // for them and then add their entries in the order they were given. An
    // answer given between the listing and the hook's installation shows in
    // both: one live entry per origin is kept.
    std::lock_guard<std::mutex> lock(sites_mu_);
    // The lambda shares ownership of the hook instead of capturing this, because it can run after
    // the menu is gone.
    s_.origins.SetOnAdd([hook = sites_hook_](const std::string& origin) {
      std::lock_guard<std::mutex> hook_lock(hook->mu);
      if (hook->menu == nullptr) return;
      std::lock_guard<std::mutex> add_lock(hook->menu->sites_mu_);
      // The listing below runs first, under the same lock, so an origin found by both is already
      // in live_sites_ when this check runs.
      if (hook->menu->live_sites_.count(origin) == 0) hook->menu->AddSiteEntry(origin);
    });
    for (const std::string& origin : s_.origins.List()) first_sites_.push_back(AddSiteEntry(origin));
  }

  queue_entry_.Refresh();
  refresher_.Start(options_.refresh_every, [this] { queue_entry_.Refresh(); });
  // Started once the ids above are set, since ClickLoop copies them into its list when it begins.
  Spawn([this] { ClickLoop(); });
  Spawn([this] { JobClickLoop(); });
  // Returns once the loops and the stored sites' watchers wait, so that no
  // click on the finished menu is lost to a thread still starting.
  std::vector<MenuId> watched{quit_, queue_entry_.retry_all()};
  {
    std::lock_guard<std::mutex> lock(sites_mu_);
    watched.insert(watched.end(), first_sites_.begin(), first_sites_.end());
  }
  if (options_.announce) tray.Notify(kAppName, ReadyNotice(options_.port));
  // A later start of the agent (its menu entry, say) ends at once; this one
  // says it is already there.
  s_.platform.guard.ListenForKnocks(
      [&tray] { tray.Notify(kAppName, std::string(kAppName) + " ya se está ejecutando"); });
  // quit_ stands for ClickLoop and retry_all() for JobClickLoop: each loop waits for its whole set
  // in one call, so one id shows that it is there.
  clicks_.AwaitWatchers(watched);
}

MenuId TrayMenu::AddSiteEntry(const std::string& origin) {
  s_.platform.tray.Remove(placeholder_);
  const bool allowed = s_.origins.Get(origin);
  const MenuId entry =
      s_.platform.tray.Add(sites_, Entry(SiteTitle(origin, allowed), "Clic para quitar este sitio"));
  live_sites_.insert(origin);
  // entry and origin are captured by value: the caller's string may be gone before the watcher
  // ends.
  Spawn([this, entry, origin] { WatchSiteEntry(entry, origin); });
  return entry;
}

void TrayMenu::WatchSiteEntry(MenuId entry, const std::string& origin) {
  const std::vector<MenuId> ids{entry};
  // No waiter is registered while the question is open, so further clicks on the entry are dropped
  // until the loop comes round. After Close the wait is empty and the thread ends.
  while (clicks_.Wait(ids)) {
    if (s_.platform.dialogs.AskYesNo(kAppName, RemoveSiteQuestion(origin)) != platform::Answer::kYes)
      continue;
    s_.origins.Remove(origin);
    s_.platform.tray.Remove(entry);
    std::lock_guard<std::mutex> lock(sites_mu_);
    live_sites_.erase(origin);
    return;
  }
}

void TrayMenu::ClickLoop() {
  const std::vector<MenuId> ids{test_ticket_, status_report_, autostart_, data_folder_, quit_};
  while (std::optional<MenuId> id = clicks_.Wait(ids)) {
    if (*id == quit_) {
      s_.platform.tray.Quit();
      return;
    }
    if (*id == test_ticket_) {
      ShowTestTicket();
    } else if (*id == status_report_) {
      s_.platform.dialogs.Info(kAppName, StatusReport(s_.platform.spooler));
    } else if (*id == autostart_) {
      SwitchAutostart();
    } else if (*id == data_folder_) {
      s_.platform.shell.OpenFolder(s_.platform.paths.DataDir());
    }
  }
}

void TrayMenu::JobClickLoop() {
  // Job rows come and go with the refreshes, so the board asks Handles at the click instead of
  // holding a fixed list. It runs under the board's lock and must not call back into clicks_.
  const std::function<bool(MenuId)> wants = [this](MenuId id) { return queue_entry_.Handles(id); };
  while (std::optional<MenuId> id = clicks_.Wait(wants)) {
    const std::string notice = queue_entry_.Click(*id);
    if (!notice.empty()) s_.platform.tray.Notify(kAppName, notice);
  }
}

void TrayMenu::ShowTestTicket() {
  const Json summary = TestTicket(s_.cfg, s_.platform.images, s_.platform.env, s_.queue);
  Result<std::string> printer = s_.platform.spooler.DefaultPrinter();
  // The name is looked up for the text alone; the ticket was submitted to the default printer
  // without one.
  s_.platform.tray.Notify(
      kAppName, TestTicketNotice(summary, printer.ok() ? printer.value() : "la impresora predeterminada"));
}

void TrayMenu::SwitchAutostart() {
  // The mark shows the user's choice first; the setting is not read back.
  autostart_on_ = !autostart_on_;
  s_.platform.tray.SetChecked(autostart_, autostart_on_);
  s_.platform.autostart.Set(autostart_on_);
}

}  // namespace corvane::app
