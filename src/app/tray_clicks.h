// Clicks of tray entries, handed only to a watcher that waits for them.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/tray.h"

namespace corvane::app {

// A click reaches the watcher waiting for that entry at that moment; a click
// that nobody waits for (its watcher is busy with an earlier click, or gone)
// is dropped, never queued.
class ClickBoard {
 public:
  // Called by the tray shell for every click; returns at once.
  void Deliver(platform::MenuId id);
  // Blocks until one of ids is clicked and returns it; empty after Close.
  std::optional<platform::MenuId> Wait(const std::vector<platform::MenuId>& ids);
  // The same for the ids wants says yes to, asked at each click: the set may
  // change while it waits. wants is called with the board's lock held.
  std::optional<platform::MenuId> Wait(const std::function<bool(platform::MenuId)>& wants);
  // Whether a watcher waits for id at this moment.
  bool Waiting(platform::MenuId id);
  // Blocks until a watcher waits for each of ids (or Close).
  void AwaitWatchers(const std::vector<platform::MenuId>& ids);
  // Wakes every watcher with an empty answer, now and from now on.
  void Close();

 private:
  struct Waiter {
    const std::function<bool(platform::MenuId)>* wants;
    std::optional<platform::MenuId> clicked;
  };
  Waiter* WaiterFor(platform::MenuId id);  // REQUIRES: mu_ held.

  std::mutex mu_;
  std::condition_variable cv_;
  std::list<Waiter*> waiters_;
  bool closed_ = false;
};

}  // namespace corvane::app
