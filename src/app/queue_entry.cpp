/*
 * Mirrors the print queue into a tray submenu and turns clicks back into retries and
 * cancellations. Refresh takes the live jobs, compares them with the titles and flags last sent to
 * the tray, and passes on just the differences; Click acts on the queue and refreshes under the
 * same lock. rows_ and actions_ describe the same menu lines, so they are changed together under
 * mu_. Build has to run first, since it makes the entry the rows hang from.
 */
#include "app/queue_entry.h"

#include <algorithm>
#include <set>
#include <vector>

#include "app/tray_actions.h"

namespace corvane::app {

using platform::Entry;
using platform::MenuEntry;
using platform::MenuId;

QueueEntry::QueueEntry(platform::Tray& tray, queue::JobControl& jobs, std::string idle_tooltip,
                       std::function<Time()> now)
    : tray_(tray), jobs_(jobs), idle_tooltip_(std::move(idle_tooltip)), now_(std::move(now)) {}

void QueueEntry::Build() {
  std::lock_guard<std::mutex> lock(mu_);
  title_ = QueueTitle(0);
  tooltip_ = idle_tooltip_;
  tray_.SetTooltip(tooltip_);
  // Added disabled, in line with enabled_ starting as false, so the first refresh that finds a job
  // enables it.
  entry_ = tray_.Add(platform::kTrayMenuRoot, Entry(title_, "Trabajos pendientes de imprimir", false));
  retry_all_ = tray_.Add(entry_, Entry("Reintentar todos"));
  tray_.AddSeparator(entry_);
}

void QueueEntry::Refresh() {
  std::lock_guard<std::mutex> lock(mu_);
  RefreshLocked();
}

void QueueEntry::RefreshLocked() {
  const std::vector<queue::LiveJob> live = jobs_.LiveJobs();
  const Time now = now_();

  const std::string title = QueueTitle(live.size());
  // The assignment inside the call records what the tray was last given.
  if (title != title_) tray_.SetTitle(entry_, title_ = title);
  if (enabled_ != !live.empty()) tray_.SetEnabled(entry_, enabled_ = !live.empty());

  // The rows: gone jobs go, new ones join at the end, changed lines change.
  std::set<std::string> listed;
  // With 12 live jobs the title is made for 12 and the first 10 get rows; when one of those goes,
  // the eleventh gets a row at the end.
  for (std::size_t i = 0; i < live.size() && i < kMaxJobRows; ++i) listed.insert(live[i].id);
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (listed.count(it->first) != 0) {
      ++it;
      continue;
    }
    tray_.Remove(it->second.entry);  // its actions with it
    actions_.erase(it->second.retry);
    actions_.erase(it->second.cancel);
    it = rows_.erase(it);
  }
  for (std::size_t i = 0; i < live.size() && i < kMaxJobRows; ++i) {
    const std::string row_title = JobRowTitle(live[i], now);
    auto row = rows_.find(live[i].id);
    if (row == rows_.end()) {
      AddRow(live[i], row_title);
    } else if (row->second.title != row_title) {
      tray_.SetTitle(row->second.entry, row->second.title = row_title);
    }
  }

  // While any job fails, the warning shows and the tooltip counts every job
  // still to print, with the reason of the oldest failing one.
  const auto oldest = std::find_if(live.begin(), live.end(), Failing);
  const bool failing = oldest != live.end();
  if (warning_ != failing) tray_.SetWarning(warning_ = failing);
  const std::string tooltip = failing ? FailingTooltip(live.size(), *oldest) : idle_tooltip_;
  if (tooltip != tooltip_) tray_.SetTooltip(tooltip_ = tooltip);
}

void QueueEntry::AddRow(const queue::LiveJob& job, const std::string& title) {
  Row row;
  row.entry = tray_.Add(entry_, Entry(title));
  row.title = title;
  row.retry = tray_.Add(row.entry, Entry("Reintentar ahora"));
  row.cancel = tray_.Add(row.entry, Entry("Cancelar"));
  actions_[row.retry] = {job.id, Action::kRetry};
  actions_[row.cancel] = {job.id, Action::kCancel};
  rows_[job.id] = row;
}

bool QueueEntry::Handles(MenuId id) {
  std::lock_guard<std::mutex> lock(mu_);
  return id == retry_all_ || actions_.count(id) != 0;
}

std::string QueueEntry::Click(MenuId id) {
  std::lock_guard<std::mutex> lock(mu_);
  std::string notice;
  if (id == retry_all_) {
    for (const queue::LiveJob& job : jobs_.LiveJobs()) jobs_.RetryNow(job.id);
  } else if (auto action = actions_.find(id); action != actions_.end()) {
    const auto [job, what] = action->second;
    if (what == Action::kRetry) {
      jobs_.RetryNow(job);
    } else if (!jobs_.Cancel(job)) {
      // Not queued any more: being printed, or already ended.
      for (const queue::LiveJob& live : jobs_.LiveJobs()) {
        if (live.id == job) notice = "El trabajo se está imprimiendo y ya no se puede cancelar.";
      }
    }
  }
  // The Locked form, because mu_ is already held and a std::mutex cannot be taken twice by one
  // thread.
  RefreshLocked();
  return notice;
}

}  // namespace corvane::app
