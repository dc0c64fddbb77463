/*
 * Checks that a whole file comes back byte for byte and that a missing one is named in the error.
 * The files live in a temporary folder made before each test and removed after it, even when an
 * assertion has failed.
 */
#include "util/read_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

class ReadWholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test object; mingw's GCC 12 sees an overlapping copy in
    // "literal" + std::string at -O3 that is not there (GCC bug 105329).
    std::string name = "corvane-read-";
    name += std::to_string(reinterpret_cast<std::uintptr_t>(this));
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    // Binary mode keeps Windows from turning \n into \r\n. The temporary stream closes at the end
    // of the statement, so the file is written out before its path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(ReadWholeFileTest, ReadsEveryByte) {
  std::string large(3 << 20, '\0');
  // 251 does not divide 65536, the reader's chunk size, so a chunk lost or repeated midway would
  // shift the pattern by 25.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i % 251);
  const std::string cases[] = {"", "a", std::string("\0\r\n\x1a\xff", 5), large};
  int n = 0;
  for (const std::string& content : cases) {
    Result<std::string> r = ReadWholeFile(Write(std::to_string(n++), content));
    ASSERT_TRUE(r.ok()) << r.error().message;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing 3 MiB; the size tells which case
    // failed.
    EXPECT_TRUE(r.value() == content) << content.size();
  }
}

TEST_F(ReadWholeFileTest, AMissingFileIsAnErrorNamingIt) {
  const std::string path = (dir_ / "nada.json").string();
  Result<std::string> r = ReadWholeFile(path);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find(path), std::string::npos) << r.error().message;
}

}  // namespace
}  // namespace corvane
