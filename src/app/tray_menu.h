// The tray's menu and the threads that act on its clicks.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/queue_entry.h"
#include "app/tray_clicks.h"
#include "config/config.h"
#include "platform/platform.h"
#include "queue/job_control.h"
#include "queue/submitter.h"
#include "security/origin_store.h"
#include "util/periodic.h"
#include "util/time.h"

namespace corvane::app {

// What the menu acts on; everything must outlive the menu.
struct TrayServices {
  platform::Platform& platform;
  const config::Config& cfg;
  queue::JobSubmitter& queue;
  queue::JobControl& jobs;
  security::OriginStore& origins;
};

struct TrayOptions {
  int port = 0;                                   // the bound port, shown in the header and the tooltip
  std::chrono::milliseconds refresh_every{3000};  // the queue entry's period
  bool announce = false;                          // says it is ready once the menu is up
  std::function<Time()> now = &Time::Now;         // what jobs' ages are measured against
};

class TrayMenu {
 public:
  TrayMenu(TrayServices services, TrayOptions options);
  // Stops the refresher and the watchers and waits for them; the agent never
  // destroys its menu, tests do. REQUIRES: no box is open, and OnReady has
  // returned.
  ~TrayMenu();
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;

  // Runs the tray on the calling thread until "Salir" is clicked.
  void Run();

  // The tray's ready callback: builds the icon's tooltip and the whole menu,
  // adds the stored sites, starts the refresher and the click loops, listens
  // for later starts of the agent, says it is ready when asked to, and
  // returns once the loops and the sites' watchers wait for clicks.
  void OnReady();
  // The tray's click callback.
  void OnClick(platform::MenuId id) { clicks_.Deliver(id); }
  // Whether a click on id would be handled now rather than dropped.
  bool Waiting(platform::MenuId id) { return clicks_.Waiting(id); }

 private:
  // Adds the origin's entry and starts its watcher. REQUIRES: sites_mu_ held.
  platform::MenuId AddSiteEntry(const std::string& origin);
  void WatchSiteEntry(platform::MenuId entry, const std::string& origin);
  void ClickLoop();
  void JobClickLoop();
  void ShowTestTicket();
  void SwitchAutostart();
  void Spawn(std::function<void()> body);

  TrayServices s_;
  TrayOptions options_;
  ClickBoard clicks_;

  QueueEntry queue_entry_;
  platform::MenuId test_ticket_ = 0, status_report_ = 0, sites_ = 0, placeholder_ = 0, autostart_ = 0,
                   data_folder_ = 0, quit_ = 0;
  bool autostart_on_ = false;  // the check mark; only the click loop changes it

  // Held while a site entry is added, so that the stored sites come first and
  // later answers follow in order.
  std::mutex sites_mu_;
  // What the store's answer callbacks reach the menu through. They run on
  // threads of the store's, which may start or still run as the menu goes: its
  // destructor waits for a running one, then takes itself out.
  struct SitesHook {
    std::mutex mu;
    TrayMenu* menu = nullptr;  // under mu
  };
  const std::shared_ptr<SitesHook> sites_hook_ = std::make_shared<SitesHook>();
  std::set<std::string> live_sites_;           // origins with a visible entry; under sites_mu_
  std::vector<platform::MenuId> first_sites_;  // the stored sites' entries; under sites_mu_

  std::mutex mu_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  Periodic refresher_;  // the queue entry's
};

}  // namespace corvane::app
