// The shell's own objects for a tray's entries, by id, with the tree they form.
#pragma once

#include <map>
#include <vector>

#include "platform/tray.h"

namespace corvane::platform {

// Item is what the shell keeps for one entry (its widget, its menu item).
template <class Item>
class TrayItems {
 public:
  void Add(MenuId id, MenuId parent, Item item) { nodes_[id] = Node{parent, item}; }

  // The entry's item, or null when id names none.
  Item* Find(MenuId id) {
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : &it->second.item;
  }

  // Drops id and everything under it.
  void Forget(MenuId id) {
    std::vector<MenuId> children;
    for (const auto& [child, node] : nodes_) {
      if (node.parent == id) children.push_back(child);
    }
    for (MenuId child : children) Forget(child);
    nodes_.erase(id);
  }

 private:
  struct Node {
    MenuId parent;
    Item item;
  };
  std::map<MenuId, Node> nodes_;
};

}  // namespace corvane::platform
