// A tray that keeps its menu in memory, for tests of the menu and its actions.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tray.h"

namespace corvane::platform {

class FakeTray final : public Tray {
 public:
  struct Item {
    MenuId id = 0;
    MenuId parent = kTrayMenuRoot;
    bool separator = false;
    bool hidden = false;
    MenuEntry entry;
  };

  ~FakeTray() override;

  bool Available() override { return true; }
  // Calls on_ready on a thread of its own and waits for Quit.
  void Run(std::function<void()> on_ready, std::function<void(MenuId)> on_click) override;
  void Quit() override;
  void SetTooltip(const std::string& text) override;
  MenuId Add(MenuId parent, const MenuEntry& entry) override;
  void AddSeparator() override;
  void SetTitle(MenuId id, const std::string& title) override;
  void SetChecked(MenuId id, bool checked) override;
  void Hide(MenuId id) override;

  // Clicks the entry titled title (the first visible one) as a user would.
  // Returns false when there is no such entry or it is disabled.
  bool Click(const std::string& title);
  // Sets the click receiver without running a loop.
  void SetOnClick(std::function<void(MenuId)> on_click);

  std::vector<Item> items() const;
  // The visible children of parent, in order (separators as "-").
  std::vector<std::string> VisibleTitles(MenuId parent = kTrayMenuRoot) const;
  // The first entry titled title; a default Item when none.
  Item Find(const std::string& title) const;
  std::string tooltip() const;
  int quit_calls() const;
  int title_sets() const;

 private:
  Item* Get(MenuId id);  // REQUIRES: mu_ held.

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Item> items_;
  std::string tooltip_;
  std::function<void(MenuId)> on_click_;
  int quit_calls_ = 0;
  int title_sets_ = 0;
  std::thread ready_;
};

}  // namespace corvane::platform
