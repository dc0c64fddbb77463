/*
 * Checks the XDG autostart entry from the quoting of its Exec value up to switching it on and off
 * through the Autostart interface. Tests that touch files point XDG_CONFIG_HOME into a temporary
 * folder, so the entry they write or look for is there. Those that switch the entry also set
 * XDG_CONFIG_DIRS, because what switching off does depends on whether a system entry exists.
 */
#include "platform/posix/autostart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testing/fake_platform.h"
#include "testing/scoped_env.h"
#include "testing/system_env.h"

namespace corvane::platform {
namespace {

// A backslash in the path ends up as four: quoting makes it two, then the string escape doubles
// each. A newline is touched only by the second step, so it becomes a single backslash and an n.
TEST(DesktopExecValueTest, QuotesAndEscapesThePath) {
  const struct {
    const char* path;
    const char* value;
  } cases[] = {
      {"/opt/corvane/corvane", R"("/opt/corvane/corvane")"},
      {"/home/ana/mis programas/corvane", R"("/home/ana/mis programas/corvane")"},
      // Inside the quotes " ` $ \ get a backslash; the string's own escape
      // then doubles every backslash.
      {R"(/a"b)", R"("/a\\"b")"},
      {"/a`b$c", R"("/a\\`b\\$c")"},
      {R"(/a\b)", R"("/a\\\\b")"},
      // A percent sign would start a field code.
      {"/100%/corvane", R"("/100%%/corvane")"},
      {"/a\nb", R"("/a\nb")"},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopExecValue(c.path), c.value) << c.path;
}

TEST(AutostartTest, EntryRunsTheProgram) {
  EXPECT_EQ(AutostartEntry("/opt/corvane/corvane"),
            "[Desktop Entry]\nType=Application\nName=Corvane\nExec=\"/opt/corvane/corvane\"\nTerminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
}

TEST(AutostartTest, FollowsXdgConfigHomeElseHome) {
  testing::ScopedEnv home("HOME", "/home/ana");
  {
    testing::ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(AutostartEntryPath(), "/cfg/autostart/Corvane.desktop");
  }
  // The cast lets the list deduce const char* as its element type, which a bare nullptr would
  // prevent.
  for (const char* unset : {static_cast<const char*>(nullptr), "", "relative/cfg"}) {
    testing::ScopedEnv xdg("XDG_CONFIG_HOME", unset);
    EXPECT_EQ(AutostartEntryPath(), "/home/ana/.config/autostart/Corvane.desktop")
        << (unset ? unset : "unset");
  }
}

TEST(AutostartTest, SwitchesTheEntryOnAndOff) {
  testing::TempDir dir;
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", (dir.path() + "/config").c_str());
  // This folder is never created, so there is no system entry and switching off must delete the
  // user's file instead of marking it Hidden.
  testing::ScopedEnv system_dirs("XDG_CONFIG_DIRS", (dir.path() + "/etc").c_str());
  std::unique_ptr<Autostart> autostart = MakeXdgAutostart(testing::SystemEnv());
  EXPECT_FALSE(autostart->Enabled());
  autostart->Set(true);  // the folders are made as needed
  ASSERT_TRUE(autostart->Enabled());
  // Set writes the path of the running executable, which here is the test binary.
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(dir.Read("config/autostart/Corvane.desktop"), AutostartEntry(exe));
  EXPECT_EQ(std::filesystem::status(AutostartEntryPath()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0644));
  autostart->Set(false);
  EXPECT_FALSE(autostart->Enabled());
  EXPECT_FALSE(dir.Exists("config/autostart/Corvane.desktop"));
  autostart->Set(false);  // nothing to remove is no error
  EXPECT_FALSE(autostart->Enabled());
}

// An installed package starts the agent with every session; a user switches
// that off with an entry of the same name marked Hidden, and on again.
TEST(AutostartTest, ASystemEntryIsSwitchedPerUser) {
  testing::TempDir dir;
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", (dir.path() + "/config").c_str());
  // The first folder has no entry, so the lookup must go on past the colon to find the one in etc.
  testing::ScopedEnv system_dirs("XDG_CONFIG_DIRS", (dir.path() + "/none:" + dir.path() + "/etc").c_str());
  std::filesystem::create_directories(dir.path() + "/etc/autostart");
  std::ofstream(dir.path() + "/etc/autostart/Corvane.desktop") << "[Desktop Entry]\nExec=corvane\n";
  std::unique_ptr<Autostart> autostart = MakeXdgAutostart(testing::SystemEnv());
  EXPECT_TRUE(autostart->Enabled());
  // Deleting the user's file would let the system entry apply again, so switching off has to write
  // a file.
  autostart->Set(false);
  EXPECT_FALSE(autostart->Enabled());
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(dir.Read("config/autostart/Corvane.desktop"), AutostartEntry(exe) + "Hidden=true\n");
  autostart->Set(true);
  EXPECT_TRUE(autostart->Enabled());
  EXPECT_EQ(dir.Read("config/autostart/Corvane.desktop"), AutostartEntry(exe));
}

TEST(AutostartTest, AFolderInPlaceOfTheEntryIsNotEnabled) {
  testing::TempDir dir;
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", (dir.path() + "/config").c_str());
  // The path exists but is no regular file, so Enabled is false without looking at the system
  // entries, and XDG_CONFIG_DIRS needs no value here.
  std::filesystem::create_directories(dir.path() + "/config/autostart/Corvane.desktop");
  EXPECT_FALSE(MakeXdgAutostart(testing::SystemEnv())->Enabled());
}

}  // namespace
}  // namespace corvane::platform
