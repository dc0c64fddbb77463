/*
 * Drives MenuModel through its public calls and compares what Shown returns, which Titles flattens
 * into strings. Each test builds its own model and picks its own ids, so the numbers mean nothing
 * from one test to the next. The last test covers MenuText, which needs no model.
 */
#include "platform/menu_model.h"

#include <gtest/gtest.h>

namespace corvane::platform {
namespace {

MenuEntry Entry(const std::string& title, bool enabled = true) {
  MenuEntry e;
  e.title = title;
  e.enabled = enabled;
  return e;
}

// The shown titles under parent, separators as "-".
std::vector<std::string> Titles(const MenuModel& m, MenuId parent = kTrayMenuRoot) {
  std::vector<std::string> out;
  for (const MenuModel::Item& item : m.Shown(parent)) out.push_back(item.separator ? "-" : item.entry.title);
  return out;
}

TEST(MenuModel, KeepsOrderAndSubmenus) {
  MenuModel m;
  m.Add(1, kTrayMenuRoot, Entry("Cabecera", false));
  m.AddSeparator(2, kTrayMenuRoot);
  m.Add(3, kTrayMenuRoot, Entry("Sitios"));
  m.Add(4, 3, Entry("(ninguno)", false));
  m.Add(5, kTrayMenuRoot, Entry("Salir"));
  // Added after the root's entry 5, yet it follows 4 in the submenu: order is kept for each
  // parent.
  m.Add(6, 3, Entry("✔ https://a.example"));
  EXPECT_EQ(Titles(m), (std::vector<std::string>{"Cabecera", "-", "Sitios", "Salir"}));
  EXPECT_EQ(Titles(m, 3), (std::vector<std::string>{"(ninguno)", "✔ https://a.example"}));
  EXPECT_TRUE(m.HasSubmenu(3));
  EXPECT_FALSE(m.HasSubmenu(5));
  EXPECT_FALSE(m.Shown(kTrayMenuRoot)[0].entry.enabled);
}

TEST(MenuModel, UnknownParentsAndReusedIdsAreIgnored) {
  MenuModel m;
  m.Add(1, kTrayMenuRoot, Entry("Uno"));
  m.Add(2, 99, Entry("Huérfano"));
  m.Add(1, kTrayMenuRoot, Entry("Otra vez"));
  // Separators draw on the same ids as entries, so 1 is taken for them too.
  m.AddSeparator(1, kTrayMenuRoot);
  EXPECT_EQ(Titles(m), (std::vector<std::string>{"Uno"}));
  // The refused entry 2 must not leave a child list behind for 99.
  EXPECT_FALSE(m.HasSubmenu(99));
}

TEST(MenuModel, ChangesReachOnlyKnownEntries) {
  MenuModel m;
  MenuEntry check = Entry("Iniciar con Windows");
  // Set here because Entry leaves it at its default; the checks below show that it outlives the
  // changes of title and mark.
  check.checkable = true;
  m.Add(1, kTrayMenuRoot, check);
  EXPECT_TRUE(m.SetChecked(1, true));
  EXPECT_TRUE(m.SetTitle(1, "Nuevo"));
  EXPECT_FALSE(m.SetTitle(7, "x"));
  EXPECT_FALSE(m.SetChecked(7, true));
  EXPECT_FALSE(m.SetEnabled(7, false));
  EXPECT_FALSE(m.Remove(7));
  EXPECT_TRUE(m.SetEnabled(1, false));
  // Shown hands out copies, so the item is fetched after the last change.
  const MenuModel::Item item = m.Shown(kTrayMenuRoot).at(0);
  EXPECT_EQ(item.entry.title, "Nuevo");
  EXPECT_TRUE(item.entry.checkable);
  EXPECT_TRUE(item.entry.checked);
  EXPECT_FALSE(item.entry.enabled);
}

TEST(MenuModel, RemovedEntriesAndTheirSeparatorsGo) {
  struct Case {
    std::vector<MenuId> remove;
    std::vector<std::string> want;
  } cases[] = {
      {{}, {"A", "-", "B", "-", "C"}},
      {{3}, {"A", "-", "C"}},  // two separators meet: one stays
      {{1}, {"B", "-", "C"}},  // no separator first
      {{5}, {"A", "-", "B"}},  // nor last
      {{1, 3}, {"C"}},
      {{1, 3, 5}, {}},
  };
  // The separators 2 and 4 are never removed themselves; Shown alone hides them. With 1 and 3 gone
  // both stand before C and neither shows, and with 5 gone as well nothing is left to show.
  for (const Case& c : cases) {
    MenuModel m;
    m.Add(1, kTrayMenuRoot, Entry("A"));
    m.AddSeparator(2, kTrayMenuRoot);
    m.Add(3, kTrayMenuRoot, Entry("B"));
    m.AddSeparator(4, kTrayMenuRoot);
    m.Add(5, kTrayMenuRoot, Entry("C"));
    for (MenuId id : c.remove) EXPECT_TRUE(m.Remove(id));
    EXPECT_EQ(Titles(m), c.want);
  }
}

TEST(MenuModel, SubmenuStaysWhenEveryChildIsRemoved) {
  MenuModel m;
  m.Add(1, kTrayMenuRoot, Entry("Sitios"));
  m.Add(2, 1, Entry("(ninguno)", false));
  m.Remove(2);
  EXPECT_TRUE(Titles(m, 1).empty());
  // An entry that has lost its last child still opens a submenu, here an empty one.
  EXPECT_TRUE(m.HasSubmenu(1));
}

TEST(MenuModel, RemovingAnEntryTakesItsSubmenuAndFreesTheIds) {
  MenuModel m;
  m.Add(1, kTrayMenuRoot, Entry("Cola"));
  m.Add(2, 1, Entry("Caja · sin papel"));
  m.Add(3, 2, Entry("Reintentar ahora"));
  m.AddSeparator(4, 1);
  m.Add(5, 1, Entry("Reintentar todos"));
  EXPECT_EQ(Titles(m, 2), (std::vector<std::string>{"Reintentar ahora"}));
  EXPECT_TRUE(m.Remove(2));
  // Separator 4 is still in the model but now stands first, so it is not shown.
  EXPECT_EQ(Titles(m, 1), (std::vector<std::string>{"Reintentar todos"}));
  EXPECT_FALSE(m.SetTitle(3, "x"));  // went with its parent
  // Unlike an entry that only lost its children, a removed one gives up its child list too.
  EXPECT_FALSE(m.HasSubmenu(2));
  // Id 3 was under 2 before; nothing of its old place or title carries over.
  m.Add(3, 1, Entry("Otra"));  // a free id again
  EXPECT_EQ(Titles(m, 1), (std::vector<std::string>{"Reintentar todos", "Otra"}));
}

TEST(MenuText, DoublesAmpersands) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Salir", "Salir"},
      {"✔ https://a&b.example", "✔ https://a&&b.example"},
      {"&&", "&&&&"},
      {"", ""},
  };
  // Each "&" is doubled on its own, so a pair becomes four; a title that was already doubled would
  // be doubled again.
  for (const Case& c : cases) EXPECT_EQ(MenuText(c.in), c.want);
}

}  // namespace
}  // namespace corvane::platform
