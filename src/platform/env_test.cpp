/*
 * Runs the system's Env against real files in a temporary folder, then checks the two name
 * functions on fixed strings. The Env tests go through a fixture that gtest builds anew for each
 * test, so each works with a TempDir of its own. Most write through one call and check the result
 * through another, so a failure may lie on either side.
 */
#include "platform/env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fake_platform.h"
#include "testing/system_env.h"

namespace corvane::platform {
namespace {

// The running system's Env on a real folder.
class SystemEnvTest : public ::testing::Test {
 protected:
  Env& env = testing::SystemEnv();
  testing::TempDir dir;
};

TEST_F(SystemEnvTest, ReadsBackEveryByteWritten) {
  std::string large(3 << 20, '\0');
  // 251 divides no power of two, so a lost or repeated block shows: byte 4096 holds 80, where byte
  // 0 holds 0.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i % 251);
  // The length 5 is given because the literal starts with a NUL, which would otherwise end it. CR
  // LF and 0x1A are bytes that Windows text mode changes or takes for the end of the file.
  const std::string cases[] = {"", "a", std::string("\0\r\n\x1a\xff", 5), large};
  int n = 0;
  for (const std::string& content : cases) {
    for (bool replace : {false, true}) {
      SCOPED_TRACE(std::to_string(content.size()) + (replace ? " replaced" : " written"));
      // A new name on each pass, so every write here creates its file; replacing an existing one
      // is tested further down.
      const std::string path = JoinPath(dir.path(), std::to_string(n++));
      const Status st = replace ? env.ReplaceFile(path, content, 0644) : env.WriteFile(path, content, 0644);
      ASSERT_TRUE(st.ok()) << st.message();
      Result<std::string> r = env.ReadFile(path);
      ASSERT_TRUE(r.ok()) << r.error().message;
      // A plain comparison keeps 3 MiB of content out of the message when it fails.
      EXPECT_TRUE(r.value() == content);
    }
  }
}

TEST_F(SystemEnvTest, ReadingWhatIsNoFileIsAnErrorNamingIt) {
  env.MakeFolders(JoinPath(dir.path(), "carpeta"));
  // The folder is a case of its own: Linux lets a folder be opened for reading, and only the read
  // fails.
  for (const char* name : {"nada.json", "carpeta"}) {
    const std::string path = JoinPath(dir.path(), name);
    Result<std::string> r = env.ReadFile(path);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_NE(r.error().message.find(path), std::string::npos) << r.error().message;
  }
}

// A replace leaves no temporary file behind; a listing is sorted by name.
TEST_F(SystemEnvTest, ListsTheFolderSortedAfterReplacesAndRemovals) {
  const std::string folder = JoinPath(dir.path(), "a/b");
  env.MakeFolders(folder);
  for (const char* name : {"c.json", "a.json", "b.progress"}) {
    ASSERT_TRUE(env.ReplaceFile(JoinPath(folder, name), "{}", 0644).ok());
  }
  // This one goes over an existing file. A temporary file left by any of the four replaces would
  // show up in the listing below.
  ASSERT_TRUE(env.ReplaceFile(JoinPath(folder, "a.json"), "{\"x\":1}", 0644).ok());
  EXPECT_EQ(env.ListFolder(folder), (std::vector<std::string>{"a.json", "b.progress", "c.json"}));
  EXPECT_TRUE(env.RemoveFile(JoinPath(folder, "b.progress")).ok());
  EXPECT_TRUE(env.RemoveFile(JoinPath(folder, "b.progress")).ok());  // already gone: no error
  EXPECT_EQ(env.ListFolder(folder), (std::vector<std::string>{"a.json", "c.json"}));
  EXPECT_TRUE(env.ListFolder(JoinPath(dir.path(), "missing")).empty());
}

TEST_F(SystemEnvTest, RemovesAWholeTree) {
  dir.Write("perfil/Default/cache", "cache");
  dir.Write("perfil/otro", "x");
  ASSERT_TRUE(env.Exists(JoinPath(dir.path(), "perfil")));
  env.RemoveTree(JoinPath(dir.path(), "perfil"));
  EXPECT_FALSE(env.Exists(JoinPath(dir.path(), "perfil")));
  env.RemoveTree(JoinPath(dir.path(), "perfil"));  // nothing left: nothing to do
}

TEST_F(SystemEnvTest, AppendsToTheEndOfAFile) {
  const std::string path = dir.Write("agent.log", "antes\n");
  {
    // The block closes the file before the last read.
    std::unique_ptr<AppendFile> f = env.OpenAppend(path);
    ASSERT_NE(f, nullptr);
    f->Append("uno\n");
    EXPECT_EQ(dir.Read("agent.log"), "antes\nuno\n");  // there before the file is closed
    f->Append("dos\n");
  }
  EXPECT_EQ(dir.Read("agent.log"), "antes\nuno\ndos\n");
  // Opening creates a missing file but not a missing folder.
  EXPECT_EQ(env.OpenAppend(JoinPath(dir.path(), "no-existe/agent.log")), nullptr);
}

TEST(IsReplaceLeftover, NeedsTheMarkerAndEightLowerHexDigits) {
  struct Case {
    const char* name;
    bool want;
  } cases[] = {
      {"origins.json.tmp-0123abcd", true},
      {"a.tmp-ffffffff", true},
      {".tmp-01234567", false},
      {"a.tmp-0123abc", false},
      {"a.tmp-0123ABCD", false},
      {"a.tmp-0123abcde", false},
      {"a.json", false},
      {"a.tmq-0123abcd", false},
  };
  // Nine digits fail on the marker, not on the count: the last 13 characters of "a.tmp-0123abcde"
  // are "tmp-0123abcde", which does not start with ".tmp-".
  for (const Case& c : cases) EXPECT_EQ(IsReplaceLeftover(c.name), c.want) << c.name;
}

TEST(JoinPath, PutsOneSlashBetween) {
  EXPECT_EQ(JoinPath("data", "queue"), "data/queue");
  EXPECT_EQ(JoinPath("data/", "queue"), "data/queue");
  EXPECT_EQ(JoinPath("C:\\Corvane\\", "queue"), "C:\\Corvane\\queue");
  EXPECT_EQ(JoinPath("", "queue"), "queue");
}

}  // namespace
}  // namespace corvane::platform
