// A tray that keeps its menu in memory, for tests of the menu and its actions.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tray.h"

namespace corvane::testing {

class FakeTray final : public platform::Tray {
 public:
  struct Item {
    platform::MenuId id = 0;
    platform::MenuId parent = platform::kTrayMenuRoot;
    bool separator = false;
    bool removed = false;
    platform::MenuEntry entry;
  };

  ~FakeTray() override;

  bool Available() override { return true; }
  // Calls on_ready on a thread of its own, shows the icon once it has
  // returned (Click refuses until then), waits for Quit, then for on_ready
  // to have returned.
  void Run(std::function<void()> on_ready, std::function<void(platform::MenuId)> on_click) override;
  void Quit() override;
  void SetTooltip(const std::string& text) override;
  void SetWarning(bool on) override;
  void Notify(const std::string& title, const std::string& text) override;
  platform::MenuId Add(platform::MenuId parent, const platform::MenuEntry& entry) override;
  void AddSeparator(platform::MenuId parent) override;
  void SetTitle(platform::MenuId id, const std::string& title) override;
  void SetChecked(platform::MenuId id, bool checked) override;
  void SetEnabled(platform::MenuId id, bool enabled) override;
  void Remove(platform::MenuId id) override;

  // Clicks the entry titled title (the first visible one) as a user would.
  // Returns false when there is no such entry, it is disabled, or the icon is
  // not shown yet.
  bool Click(const std::string& title);
  // Sets the click receiver without running a loop.
  void SetOnClick(std::function<void(platform::MenuId)> on_click);

  std::vector<Item> items() const;
  // The visible children of parent, in order (separators as "-").
  std::vector<std::string> VisibleTitles(platform::MenuId parent = platform::kTrayMenuRoot) const;
  // The first entry titled title still in the menu; a default Item when none.
  Item Find(const std::string& title) const;
  // The same among parent's children.
  Item Child(platform::MenuId parent, const std::string& title) const;
  std::string tooltip() const;
  bool warning() const;
  // How many times Run's ready callback has returned.
  int readies() const;
  // The texts of the notifications shown, in order.
  std::vector<std::string> notifications() const;
  int quit_calls() const;
  int title_sets() const;

 private:
  Item* Get(platform::MenuId id);  // REQUIRES: mu_ held.

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Item> items_;
  std::string tooltip_;
  bool warning_ = false;
  bool ready_pending_ = false;  // Run's ready callback has not returned yet
  int readies_ = 0;
  std::vector<std::string> notifications_;
  std::function<void(platform::MenuId)> on_click_;
  int quit_calls_ = 0;
  int title_sets_ = 0;
  std::thread ready_;
};

}  // namespace corvane::testing
