/*
 * Keeps the menu in three maps: the items by id, the parent of each, and the ordered children of
 * each parent. Insert fills all three and Remove clears all three, so every id in a child list has
 * its item. Shown works out the visible entries on each call and changes nothing, so a separator
 * it leaves out stays in the model and can show again once entries follow it.
 */
#include "platform/menu_model.h"

#include <algorithm>

namespace corvane::platform {

void MenuModel::Insert(MenuId parent, Item item) {
  if (items_.count(item.id) != 0 || (parent != kTrayMenuRoot && items_.count(parent) == 0)) return;
  const MenuId id = item.id;
  items_[id] = std::move(item);
  parents_[id] = parent;
  children_[parent].push_back(id);
}

void MenuModel::Add(MenuId id, MenuId parent, const MenuEntry& entry) {
  Item item;
  item.id = id;
  item.entry = entry;
  Insert(parent, std::move(item));
}

void MenuModel::AddSeparator(MenuId id, MenuId parent) {
  Item item;
  item.id = id;
  item.separator = true;
  Insert(parent, std::move(item));
}

MenuModel::Item* MenuModel::Find(MenuId id) {
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : &it->second;
}

bool MenuModel::SetTitle(MenuId id, const std::string& title) {
  Item* item = Find(id);
  if (item != nullptr) item->entry.title = title;
  return item != nullptr;
}

bool MenuModel::SetChecked(MenuId id, bool checked) {
  Item* item = Find(id);
  if (item != nullptr) item->entry.checked = checked;
  return item != nullptr;
}

bool MenuModel::SetEnabled(MenuId id, bool enabled) {
  Item* item = Find(id);
  if (item != nullptr) item->entry.enabled = enabled;
  return item != nullptr;
}

bool MenuModel::Remove(MenuId id) {
  if (items_.count(id) == 0) return false;
  auto children = children_.find(id);
  if (children != children_.end()) {
    // A copy, because each Remove(child) erases from the list being walked.
    const std::vector<MenuId> under = children->second;
    for (MenuId child : under) Remove(child);
  }
  const MenuId parent = parents_[id];
  std::vector<MenuId>& siblings = children_[parent];
  siblings.erase(std::find(siblings.begin(), siblings.end(), id));
  // Only id's own list goes. The parent's stays even when empty, which keeps HasSubmenu true for
  // it.
  children_.erase(id);
  items_.erase(id);
  parents_.erase(id);
  return true;
}

std::vector<MenuModel::Item> MenuModel::Shown(MenuId parent) const {
  std::vector<Item> shown;
  auto list = children_.find(parent);
  if (list == children_.end()) return shown;
  for (MenuId id : list->second) {
    const Item& item = items_.at(id);
    // With B gone from A, -, B, -, C, the second separator finds the first at the back and is
    // skipped.
    if (item.separator && (shown.empty() || shown.back().separator)) continue;
    shown.push_back(item);
  }
  // One pop is enough, as the loop never puts two separators in a row.
  if (!shown.empty() && shown.back().separator) shown.pop_back();
  return shown;
}

bool MenuModel::HasSubmenu(MenuId id) const { return children_.count(id) != 0; }

std::string MenuText(const std::string& title) {
  std::string out;
  for (char c : title) {
    if (c == '&') out += '&';
    out += c;
  }
  return out;
}

}  // namespace corvane::platform
