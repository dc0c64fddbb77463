/*
 * Runs the Linux services against the real system: environment variables, temporary folders, child
 * processes and a device file. Dialog tests put a shell script named zenity first on PATH; the
 * script reads its exit status and error text from files and leaves its arguments in another, so
 * each case must write those files before it opens a dialog. Instance guard tests let several
 * guards in one process stand for several starts of the program.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/native_env.h"
#include "platform/nonce.h"
#include "platform/posix/dialogs.h"
#include "platform/posix/errno_error.h"
#include "platform/posix/instance_guard.h"
#include "platform/posix/paths.h"
#include "platform/posix/process.h"
#include "testing/fake_platform.h"
#include "testing/scoped_env.h"
#include "testing/system_env.h"
#include "testing/wait_until.h"

namespace corvane::platform {
namespace {

// The first variable with a value wins: APPDATA, then XDG_DATA_HOME, then HOME with .local/share
// added. An empty one counts as missing, as the second row shows; with none, the folder is
// relative.
TEST(PosixPaths, DataFolderRules) {
  struct Case {
    const char *appdata, *xdg, *home, *want;
  } cases[] = {
      {"/a", "/x", "/h", "/a/Corvane"},
      {"", "/x", "/h", "/x/Corvane"},
      {nullptr, nullptr, "/h", "/h/.local/share/Corvane"},
      {nullptr, nullptr, nullptr, "Corvane"},
  };
  for (const Case& c : cases) {
    // All three are set for every row, so that the environment the tests run in does not decide
    // the result.
    testing::ScopedEnv a("APPDATA", c.appdata), x("XDG_DATA_HOME", c.xdg), h("HOME", c.home);
    EXPECT_EQ(DataDirPath(), c.want);
  }
}

TEST(PosixPaths, DataDirIsCreatedAndExeDirFound) {
  testing::TempDir dir;
  // Nothing has made deep or er yet, so DataDir has to create the parents too.
  testing::ScopedEnv a("APPDATA", (dir.path() + "/deep/er").c_str());
  auto paths = MakePosixPaths();
  const std::string data = paths->DataDir();
  EXPECT_EQ(data, dir.path() + "/deep/er/Corvane");
  EXPECT_TRUE(std::filesystem::is_directory(data));
  // Looks for this test's own executable: renaming the test target means changing the name here.
  EXPECT_TRUE(
      std::filesystem::exists(std::filesystem::path(paths->ExeDir()) / "corvane_platform_posix_test"));
}

TEST(InstanceGuard, SecondHolderSeesTheFirst) {
  // The nonce keeps test runs going on at the same time from finding each other's guards.
  const std::string name = "CorvaneTest-" + platform::NewNonce(testing::SystemEnv());
  auto first = MakeInstanceGuard(name);
  auto second = MakeInstanceGuard(name);
  EXPECT_FALSE(first->AlreadyRunning());
  EXPECT_TRUE(second->AlreadyRunning());
  first.reset();  // the kernel frees the name with its socket
  // The second guard is still alive here, so this also shows that a guard which came too late does
  // not hold the name.
  auto third = MakeInstanceGuard(name);
  EXPECT_FALSE(third->AlreadyRunning());
}

TEST(InstanceGuard, EachKnockOfALaterStartReachesTheHolder) {
  const std::string name = "CorvaneTest-" + platform::NewNonce(testing::SystemEnv());
  auto holder = MakeInstanceGuard(name);
  ASSERT_FALSE(holder->AlreadyRunning());
  std::atomic<int> knocks{0};
  holder->ListenForKnocks([&knocks] { ++knocks; });
  for (int n = 0; n < 3; ++n) {
    auto later = MakeInstanceGuard(name);
    ASSERT_TRUE(later->AlreadyRunning());
    later->Knock();
  }
  // Knocks arrive some time after Knock returns, hence the wait.
  EXPECT_TRUE(testing::WaitUntil([&] { return knocks == 3; })) << knocks;
  MakeInstanceGuard(name + "-other")->Knock();  // nobody listens there: nothing happens
  holder.reset();                               // stops the listener
  // Read once the listener has stopped; a knock on the other name that went astray would make it
  // 4.
  EXPECT_EQ(knocks, 3);
}

// A zenity that records its arguments and exits with the status in a file.
class ZenityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script finds its files beside itself, through $0. Its cat sends says to standard error
    // first and only then drops cat's own complaints; the other order would lose the text as well.
    script_ =
        dir_.Write("bin/zenity",
                   "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
                   "cat \"$(dirname \"$0\")/says\" >&2 2>/dev/null\n"
                   "exit $(cat \"$(dirname \"$0\")/status\")\n");
    ::chmod(script_.c_str(), 0755);
    // The script's folder comes first, to hide an installed zenity; the system folders stay
    // because the script needs cat and dirname.
    path_ = std::make_unique<testing::ScopedEnv>("PATH", (dir_.path() + "/bin:/usr/bin:/bin").c_str());
  }
  // The status zenity exits with, after it says says on standard error.
  void SetStatus(int s, const std::string& says = "") {
    dir_.Write("bin/status", std::to_string(s));
    // Written even when empty, so that no text is left over from the case before.
    dir_.Write("bin/says", says);
  }
  // One argument a line, from the latest run only: the script overwrites the file each time.
  std::string Args() { return dir_.Read("bin/args"); }

  // Declared before path_ and so destroyed after it: PATH does not outlive the folder it names.
  testing::TempDir dir_;
  std::string script_;
  std::unique_ptr<testing::ScopedEnv> path_;
};

TEST_F(ZenityTest, TheAnswerIsReadFromHowZenityEnds) {
  auto runner = MakePosixProcessRunner();
  auto dialogs = MakeZenityDialogs(*runner);
  SetStatus(0);
  EXPECT_EQ(dialogs->AskYesNo("Corvane", "¿<b>Permitir</b> & más?"), Answer::kYes);
  EXPECT_EQ(Args(), "--question\n--no-markup\n--title\nCorvane\n--text\n¿<b>Permitir</b> & más?\n");
  const struct {
    int status;
    const char* says;
    Answer want;
  } cases[] = {
      {1, "", Answer::kNo},
      // What GTK says without a display, ending as No does.
      {1, "(zenity:123): Gtk-WARNING **: 10:00:00.000: cannot open display: :9\n", Answer::kNotShown},
      {5, "", Answer::kNotShown},  // its own timeout: nobody answered
      {255, "", Answer::kNotShown},
      {143, "", Answer::kNotShown},
  };
  for (const auto& c : cases) {
    SetStatus(c.status, c.says);
    EXPECT_EQ(dialogs->AskYesNo("Corvane", "x"), c.want) << c.status << " " << c.says;
  }
  // The script still exits with 143 here, which Info has no way to report. Args is read straight
  // afterwards, so Info must not return before the script has written them.
  dialogs->Info("Corvane", "hola");
  EXPECT_EQ(Args(), "--info\n--no-markup\n--title\nCorvane\n--text\nhola\n");
}

TEST(ZenityDialogs, MissingZenityShowsNoBox) {
  testing::TempDir empty;
  testing::ScopedEnv path("PATH", empty.path().c_str());
  auto runner = MakePosixProcessRunner();
  auto dialogs = MakeZenityDialogs(*runner);
  EXPECT_EQ(dialogs->AskYesNo("Corvane", "x"), Answer::kNotShown);
  dialogs->Info("Corvane", "x");  // ignored, does not hang
}

}  // namespace
}  // namespace corvane::platform

namespace corvane::platform {
namespace {

TEST(Files, RemoveFile) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/job.json";
  NativeEnv env;
  ASSERT_TRUE(env.WriteFile(path, "{}", 0644).ok());
  EXPECT_TRUE(env.RemoveFile(path).ok());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(env.RemoveFile(path).ok());  // already gone: no error
  // A directory cannot be unlinked, which gives a failure other than a missing file; the message
  // must name the call that failed.
  std::filesystem::create_directories(dir.path() + "/full/inner");
  const Status st = env.RemoveFile(dir.path() + "/full");
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.message().find("unlink"), std::string::npos);
}

TEST(Files, SystemErrorsCarryTheirCause) {
  struct Case {
    int err;
    ErrorCause cause;
  } cases[] = {
      {ENOSPC, ErrorCause::kDiskFull}, {EDQUOT, ErrorCause::kDiskFull}, {EROFS, ErrorCause::kReadOnly},
      {EACCES, ErrorCause::kDenied},   {EPERM, ErrorCause::kDenied},    {EIO, ErrorCause::kNone},
      {ENOENT, ErrorCause::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const Error e = PosixError("write queue/a.json", c.err);
    EXPECT_EQ(e.cause, c.cause);
    EXPECT_EQ(e.system_text, std::strerror(c.err));
    // ENOSPC, for one, gives "write queue/a.json: " and then the system's text for it.
    EXPECT_EQ(e.message, std::string("write queue/a.json: ") + std::strerror(c.err));
  }
}

// /dev/full takes every open and fails every write with ENOSPC.
TEST(Files, AFullDeviceIsAFullDisk) {
  const Status st = NativeEnv().WriteFile("/dev/full", "datos", 0644);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().cause, ErrorCause::kDiskFull);
  // The open succeeds, so the message has to name the write as the step that failed.
  EXPECT_EQ(st.message(), std::string("write /dev/full: ") + std::strerror(ENOSPC));
}

}  // namespace
}  // namespace corvane::platform
