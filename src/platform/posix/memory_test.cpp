#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/native_env.h"

namespace corvane::platform {
namespace {

#if defined(__SANITIZE_ADDRESS__)
TEST(ReturnFreeMemory, HandsFreedHeapPagesBack) {
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
}
#else
// The process's resident memory in KiB.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST(ReturnFreeMemory, HandsFreedHeapPagesBack) {
  // Blocks under the size the C library maps on their own come from the heap;
  // the last one, kept, stops the heap from shrinking by itself when the
  // others go. The sizes leave room for the kernel's approximate counts.
  constexpr std::size_t kBlock = 64 * 1024;
  constexpr int kBlocks = 4096;  // 256 MiB
  std::vector<std::unique_ptr<char[]> > blocks(kBlocks);
  for (auto& block : blocks) {
    block.reset(new char[kBlock]);
    std::memset(block.get(), 1, kBlock);
  }
  const long full = ResidentKiB();
  for (int i = 0; i + 1 < kBlocks; ++i) blocks[i].reset();
  ASSERT_GT(ResidentKiB(), full - 64 * 1024) << "the heap shrank without being asked";
  NativeEnv().ReturnFreeMemory();
  EXPECT_LT(ResidentKiB(), full - 192 * 1024);
}
#endif

}  // namespace
}  // namespace corvane::platform
