// The queue's entry in the tray: its title, a submenu listing the live jobs
// with what can be done to each, and, while jobs fail, the icon's warning
// mark and a tooltip that says why.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/tray.h"
#include "queue/job_control.h"
#include "util/time.h"

namespace corvane::app {

// The most jobs the submenu lists, oldest first; the title counts them all.
inline constexpr std::size_t kMaxJobRows = 10;

class QueueEntry {
 public:
  // idle_tooltip is the icon's tooltip while no job fails; now tells the time
  // jobs' ages are measured against. All must outlive the entry.
  QueueEntry(platform::Tray& tray, queue::JobControl& jobs, std::string idle_tooltip,
             std::function<Time()> now);

  // Adds the entry at the end of the menu, with "Reintentar todos" at the
  // head of its submenu, and sets the tooltip.
  void Build();
  // Brings the title, the submenu, the warning mark and the tooltip in line
  // with the queue, changing only what differs.
  void Refresh();
  // Whether id is one of the submenu's actions at this moment.
  bool Handles(platform::MenuId id);
  // Acts on a click of one of the submenu's actions, then refreshes. Returns
  // what the person should be told, if anything.
  std::string Click(platform::MenuId id);

  platform::MenuId id() const { return entry_; }
  platform::MenuId retry_all() const { return retry_all_; }

 private:
  enum class Action { kRetry, kCancel };
  struct Row {
    platform::MenuId entry = 0, retry = 0, cancel = 0;  // the line and its two actions
    std::string title;
  };
  void RefreshLocked();                                              // REQUIRES: mu_ held.
  void AddRow(const queue::LiveJob& job, const std::string& title);  // REQUIRES: mu_ held.

  platform::Tray& tray_;
  queue::JobControl& jobs_;
  const std::string idle_tooltip_;
  const std::function<Time()> now_;

  std::mutex mu_;  // below the click board's lock: Handles is called under it
  platform::MenuId entry_ = 0, retry_all_ = 0;
  std::string title_, tooltip_;
  bool enabled_ = false, warning_ = false;
  std::map<std::string, Row> rows_;                                     // by job id
  std::map<platform::MenuId, std::pair<std::string, Action>> actions_;  // the rows' entries
};

}  // namespace corvane::app
