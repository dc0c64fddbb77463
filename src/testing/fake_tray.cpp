/*
 * Plays the tray icon and its menu in memory, so a test can build a menu, click it and look at the
 * result. Run blocks its caller until Quit, while a second thread runs the ready callback that may
 * build the menu; clicks are refused until that callback has returned. Menu entries live in one
 * list, where an entry's place gives its id. One mutex guards the state, and callbacks run without
 * it, since they may call back into the tray.
 */
#include "testing/fake_tray.h"

namespace corvane::testing {

FakeTray::~FakeTray() {
  if (ready_.joinable()) ready_.join();
}

void FakeTray::Run(std::function<void()> on_ready, std::function<void(platform::MenuId)> on_click) {
  // Set before the ready thread starts, so the handler is in place by the time clicks are
  // accepted.
  SetOnClick(std::move(on_click));
  {
    std::lock_guard<std::mutex> lock(mu_);
    ready_pending_ = true;
  }
  ready_ = std::thread([this, on_ready = std::move(on_ready)] {
    // Called without the lock: a callback that adds entries takes mu_ itself and would otherwise
    // deadlock.
    on_ready();
    // As the real shells do, the icon shows, and takes clicks, once the menu is built.
    std::lock_guard<std::mutex> lock(mu_);
    ready_pending_ = false;
    ++readies_;
  });
  {
    std::unique_lock<std::mutex> lock(mu_);
    // Waits on the count, not on the signal alone, so a Quit made before this point, even before
    // Run, still ends the wait.
    cv_.wait(lock, [this] { return quit_calls_ > 0; });
  }
  // A quit may come while the ready callback is still returning: what Run's
  // caller destroys next must not be in use by it.
  ready_.join();
}

void FakeTray::Quit() {
  std::lock_guard<std::mutex> lock(mu_);
  ++quit_calls_;
  cv_.notify_all();
}

void FakeTray::SetTooltip(const std::string& text) {
  std::lock_guard<std::mutex> lock(mu_);
  tooltip_ = text;
}

void FakeTray::SetWarning(bool on) {
  std::lock_guard<std::mutex> lock(mu_);
  warning_ = on;
}

void FakeTray::Notify(const std::string&, const std::string& text) {
  std::lock_guard<std::mutex> lock(mu_);
  notifications_.push_back(text);
}

platform::MenuId FakeTray::Add(platform::MenuId parent, const platform::MenuEntry& entry) {
  std::lock_guard<std::mutex> lock(mu_);
  Item item;
  // Ids are places in the list plus one: the first entry gets 1 and the third 3. Separators use up
  // an id too, and 0 is never given out.
  item.id = static_cast<platform::MenuId>(items_.size()) + 1;
  item.parent = parent;
  item.entry = entry;
  items_.push_back(item);
  return item.id;
}

void FakeTray::AddSeparator(platform::MenuId parent) {
  std::lock_guard<std::mutex> lock(mu_);
  Item item;
  item.id = static_cast<platform::MenuId>(items_.size()) + 1;
  item.parent = parent;
  item.separator = true;
  items_.push_back(item);
}

// Callers must hold mu_, and must not keep the pointer past it: a later Add can move the items. An
// id outside 1 to the list's size gives nullptr.
FakeTray::Item* FakeTray::Get(platform::MenuId id) {
  if (id < 1 || id > static_cast<platform::MenuId>(items_.size())) return nullptr;
  return &items_[static_cast<std::size_t>(id) - 1];
}

void FakeTray::SetTitle(platform::MenuId id, const std::string& title) {
  std::lock_guard<std::mutex> lock(mu_);
  // Counts calls, so setting the same title again, or using an unknown id, adds one too.
  ++title_sets_;
  if (Item* item = Get(id)) item->entry.title = title;
}

void FakeTray::SetChecked(platform::MenuId id, bool checked) {
  std::lock_guard<std::mutex> lock(mu_);
  if (Item* item = Get(id)) item->entry.checked = checked;
}

void FakeTray::SetEnabled(platform::MenuId id, bool enabled) {
  std::lock_guard<std::mutex> lock(mu_);
  if (Item* item = Get(id)) item->entry.enabled = enabled;
}

void FakeTray::Remove(platform::MenuId id) {
  std::lock_guard<std::mutex> lock(mu_);
  Item* item = Get(id);
  if (item == nullptr) return;
  // Marked, not erased, because erasing would shift the places that the ids of later entries stand
  // for.
  item->removed = true;
  // Entries come after their parents, so one pass takes the whole submenu.
  for (Item& other : items_) {
    if (other.parent == platform::kTrayMenuRoot) continue;
    // With entries 1, 2 under 1 and 3 under 2, removing 1 marks 2 and then, in the same pass, 3.
    if (Item* parent = Get(other.parent); parent != nullptr && parent->removed) other.removed = true;
  }
}

bool FakeTray::Click(const std::string& title) {
  std::function<void(platform::MenuId)> on_click;
  platform::MenuId id = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (ready_pending_) return false;
    for (const Item& item : items_) {
      if (item.removed || item.separator || item.entry.title != title) continue;
      // The first visible entry with this title decides: if it is disabled the click fails, even
      // when a later one with the same title is enabled.
      if (!item.entry.enabled) return false;
      id = item.id;
      break;
    }
    on_click = on_click_;
  }
  if (id == 0 || !on_click) return false;
  // Runs on the clicking thread after the lock is released, so the handler can change the menu or
  // call Quit.
  on_click(id);
  return true;
}

void FakeTray::SetOnClick(std::function<void(platform::MenuId)> on_click) {
  std::lock_guard<std::mutex> lock(mu_);
  on_click_ = std::move(on_click);
}

std::vector<FakeTray::Item> FakeTray::items() const {
  std::lock_guard<std::mutex> lock(mu_);
  return items_;
}

std::vector<std::string> FakeTray::VisibleTitles(platform::MenuId parent) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> out;
  for (const Item& item : items_) {
    if (item.parent != parent || item.removed) continue;
    // A separator shows as "-", so a test can check where it stands; order is that of adding.
    out.push_back(item.separator ? "-" : item.entry.title);
  }
  return out;
}

FakeTray::Item FakeTray::Find(const std::string& title) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (const Item& item : items_) {
    if (!item.separator && !item.removed && item.entry.title == title) return item;
  }
  // No match gives a default Item, not an error. With equal titles in several submenus the first
  // added wins; Child looks under one parent.
  return Item{};
}

FakeTray::Item FakeTray::Child(platform::MenuId parent, const std::string& title) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (const Item& item : items_) {
    if (item.parent == parent && !item.separator && !item.removed && item.entry.title == title) return item;
  }
  return Item{};
}

std::string FakeTray::tooltip() const {
  std::lock_guard<std::mutex> lock(mu_);
  return tooltip_;
}

int FakeTray::readies() const {
  std::lock_guard<std::mutex> lock(mu_);
  return readies_;
}

bool FakeTray::warning() const {
  std::lock_guard<std::mutex> lock(mu_);
  return warning_;
}

std::vector<std::string> FakeTray::notifications() const {
  std::lock_guard<std::mutex> lock(mu_);
  return notifications_;
}

int FakeTray::quit_calls() const {
  std::lock_guard<std::mutex> lock(mu_);
  return quit_calls_;
}

int FakeTray::title_sets() const {
  std::lock_guard<std::mutex> lock(mu_);
  return title_sets_;
}

}  // namespace corvane::testing
