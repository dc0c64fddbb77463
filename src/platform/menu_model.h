// A tray menu kept as data, for shells whose menus are built afresh each time
// they open (Win32 popup menus have no hidden entries).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/tray.h"

namespace corvane::platform {

class MenuModel {
 public:
  struct Item {
    MenuId id = 0;
    bool separator = false;
    MenuEntry entry;
  };

  // Adds an entry at the end of parent's list; an unknown parent (neither the
  // root nor an added entry) is ignored, as is an id already in use.
  void Add(MenuId id, MenuId parent, const MenuEntry& entry);
  // Adds a separator at the end of parent's list, as Add does.
  void AddSeparator(MenuId id, MenuId parent);
  // Each returns false when id names no entry.
  bool SetTitle(MenuId id, const std::string& title);
  bool SetChecked(MenuId id, bool checked);
  bool SetEnabled(MenuId id, bool enabled);
  // Takes id out with everything under it.
  bool Remove(MenuId id);

  // The entries to show under parent, in the order they were added, leaving
  // out separators that would stand first, last or next to another separator.
  std::vector<Item> Shown(MenuId parent) const;
  // Whether id opens a submenu: it has had a child, still there or not.
  bool HasSubmenu(MenuId id) const;

 private:
  void Insert(MenuId parent, Item item);
  Item* Find(MenuId id);

  std::map<MenuId, Item> items_;
  std::map<MenuId, MenuId> parents_;
  std::map<MenuId, std::vector<MenuId>> children_;  // by parent, in order
};

// A title as a Win32 menu shows it: "&" marks the next letter as the entry's
// access key, so a literal one is written twice.
std::string MenuText(const std::string& title);

}  // namespace corvane::platform
