/*
 * Holds entries by id in items_ and their order by parent in children_. Changes touch only the
 * item; Shown works out what is visible on every call. Both add methods fill both maps and nothing
 * is erased, so each listed id has its item.
 */
#include "platform/menu_model.h"

namespace corvane::platform {

void MenuModel::Add(MenuId id, MenuId parent, const MenuEntry& entry) {
  // A parent must be added before its children; the root is let through without an item of its
  // own.
  if (items_.count(id) != 0 || (parent != kTrayMenuRoot && items_.count(parent) == 0)) return;
  Item item;
  item.id = id;
  item.entry = entry;
  items_[id] = item;
  children_[parent].push_back(id);
}

void MenuModel::AddSeparator(MenuId id) {
  if (items_.count(id) != 0) return;
  Item item;
  item.id = id;
  item.separator = true;
  items_[id] = item;
  children_[kTrayMenuRoot].push_back(id);
}

bool MenuModel::SetTitle(MenuId id, const std::string& title) {
  auto it = items_.find(id);
  if (it == items_.end()) return false;
  it->second.entry.title = title;
  return true;
}

bool MenuModel::SetChecked(MenuId id, bool checked) {
  auto it = items_.find(id);
  if (it == items_.end()) return false;
  it->second.entry.checked = checked;
  return true;
}

bool MenuModel::Hide(MenuId id) {
  auto it = items_.find(id);
  if (it == items_.end()) return false;
  // The id stays taken and listed under its parent.
  it->second.hidden = true;
  return true;
}

std::vector<MenuModel::Item> MenuModel::Shown(MenuId parent) const {
  std::vector<Item> shown;
  auto list = children_.find(parent);
  if (list == children_.end()) return shown;
  for (MenuId id : list->second) {
    const Item& item = items_.at(id);
    if (item.hidden) continue;
    // With A - B - C and B hidden, the second separator finds the first at the back and is
    // dropped.
    if (item.separator && (shown.empty() || shown.back().separator)) continue;
    shown.push_back(item);
  }
  // One removal is enough, since the loop never lets two separators stand together.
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
