#include "platform/posix/tray_items.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::platform {
namespace {

// The menu every case starts from: 1 and 2 at the top, 3 and 4 under 2, 5
// under 4.
TrayItems<int> Menu() {
  TrayItems<int> items;
  items.Add(1, kTrayMenuRoot, 10);
  items.Add(2, kTrayMenuRoot, 20);
  items.Add(3, 2, 30);
  items.Add(4, 2, 40);
  items.Add(5, 4, 50);
  return items;
}

std::vector<MenuId> Left(TrayItems<int>& items) {
  std::vector<MenuId> left;
  for (MenuId id = 1; id <= 5; ++id) {
    if (items.Find(id) != nullptr) left.push_back(id);
  }
  return left;
}

TEST(TrayItems, FindsWhatWasAdded) {
  TrayItems<int> items = Menu();
  ASSERT_NE(items.Find(4), nullptr);
  EXPECT_EQ(*items.Find(4), 40);
  EXPECT_EQ(items.Find(6), nullptr);
  *items.Find(4) = 41;
  EXPECT_EQ(*items.Find(4), 41);
}

TEST(TrayItems, ForgetsAnEntryWithEverythingUnderIt) {
  struct Case {
    MenuId forget;
    std::vector<MenuId> left;
  };
  const Case cases[] = {
      {1, {2, 3, 4, 5}},     // no children
      {5, {1, 2, 3, 4}},     // the deepest
      {4, {1, 2, 3}},        // with a child
      {2, {1}},              // with a grandchild
      {9, {1, 2, 3, 4, 5}},  // no such entry
  };
  for (const Case& c : cases) {
    TrayItems<int> items = Menu();
    items.Forget(c.forget);
    EXPECT_EQ(Left(items), c.left) << "forgetting " << c.forget;
  }
}

}  // namespace
}  // namespace corvane::platform
