/*
 * Hands a tray click to at most one waiting thread, through a list of waiters under one mutex.
 * Wait adds a waiter and sleeps; Deliver marks the first match and wakes the sleepers. Close ends
 * both kinds of waiting.
 */
#include "app/tray_clicks.h"

#include <algorithm>

namespace corvane::app {

ClickBoard::Waiter* ClickBoard::WaiterFor(platform::MenuId id) {
  for (Waiter* w : waiters_) {
    // A waiter that has its click but is not yet awake is skipped, so a second click cannot
    // overwrite the first.
    if (!w->clicked && (*w->wants)(id)) return w;
  }
  return nullptr;
}

void ClickBoard::Deliver(platform::MenuId id) {
  std::lock_guard<std::mutex> lock(mu_);
  if (Waiter* w = WaiterFor(id)) {
    w->clicked = id;
    cv_.notify_all();
  }
}

bool ClickBoard::Waiting(platform::MenuId id) {
  std::lock_guard<std::mutex> lock(mu_);
  return WaiterFor(id) != nullptr;
}

std::optional<platform::MenuId> ClickBoard::Wait(const std::vector<platform::MenuId>& ids) {
  return Wait([&ids](platform::MenuId id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
}

std::optional<platform::MenuId> ClickBoard::Wait(const std::function<bool(platform::MenuId)>& wants) {
  std::unique_lock<std::mutex> lock(mu_);
  Waiter me{&wants, std::nullopt};
  auto it = waiters_.insert(waiters_.end(), &me);
  // Wakes AwaitWatchers, which checks its ids against the grown list.
  cv_.notify_all();
  cv_.wait(lock, [&] { return me.clicked.has_value() || closed_; });
  waiters_.erase(it);
  // A click delivered just before Close is discarded: closed_ wins.
  if (closed_) return std::nullopt;
  return me.clicked;
}

void ClickBoard::AwaitWatchers(const std::vector<platform::MenuId>& ids) {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] {
    return closed_ ||
           std::all_of(ids.begin(), ids.end(), [this](platform::MenuId id) { return WaiterFor(id); });
  });
}

void ClickBoard::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  closed_ = true;
  cv_.notify_all();
}

}  // namespace corvane::app
