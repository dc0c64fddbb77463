// The message pipe on Windows, with the stand-in browser on its C runtime
// descriptors 3 and 4, alone and under the warm browser.
#include "platform/win32/piped_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "escpos/decode_image.h"
#include "escpos/picture_raster_bytes.h"
#include "html/warm_browser.h"
#include "platform/nonce.h"
#include "platform/win32/image_decoder.h"
#include "platform/win32/path_rules.h"
#include "platform/win32/process.h"
#include "platform/win32/text.h"
#include "platform/win32/windows_api.h"
#include "testing/system_env.h"
#include "testing/win32/test_child.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads until count messages have come, or the program closes its end, or
// the time is up; returns them without their NULs.
std::vector<std::string> ReadMessages(PipedProcess& p, std::size_t count) {
  std::vector<std::string> got;
  std::string pending;
  const auto end = Clock::now() + seconds(30);
  while (got.size() < count && Clock::now() < end) {
    Result<std::string> r = p.Read(milliseconds(100));
    if (!r.ok()) break;
    pending += r.value();
    for (std::size_t nul; (nul = pending.find('\0')) != std::string::npos; pending.erase(0, nul + 1)) {
      got.push_back(pending.substr(0, nul));
    }
  }
  return got;
}

bool Gone(DWORD pid) {
  HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (h == nullptr) return true;
  const bool ended = ::WaitForSingleObject(h, 5000) == WAIT_OBJECT_0;
  ::CloseHandle(h);
  return ended;
}

// A copy of the stand-in browser in a folder of its own, where it keeps its
// files, told what to do over its pipe.
class StandInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("corvane-pipe-" + NewNonce(testing::SystemEnv()).substr(0, 10));
    fs::create_directories(dir_);
    fs::copy_file(testing::StandInBrowserPath(), dir_ / L"browser.exe");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Program() const { return Narrow((dir_ / L"browser.exe").native()); }
  void Mode(const char* mode) { std::ofstream(dir_ / L"pipe-mode.txt") << mode; }
  std::string File(const wchar_t* name) const { return ReadAll(dir_ / name); }
  DWORD Pid() const {
    std::istringstream in(File(L"fds.txt"));
    std::string word;
    DWORD pid = 0;
    in >> word >> pid;
    return pid;
  }

  fs::path dir_;
};

using PipedProcessTest = StandInBrowser;

TEST_F(PipedProcessTest, MessagesGoBothWaysWhateverTheirSize) {
  Result<std::unique_ptr<PipedProcess>> p = StartPipedProcess(Program(), {"--remote-debugging-pipe"});
  ASSERT_TRUE(p.ok()) << p.error().message;
  // Two messages in one write, then one larger than both pipes' buffers.
  const std::string big(3u << 20, 'x');
  ASSERT_TRUE(p.value()
                  ->Write(std::string(R"({"id":1,"method":"A.one","params":{"n":1}})") + '\0' +
                          R"({"id":2,"method":"A.two","params":{"n":2}})" + '\0')
                  .ok());
  ASSERT_TRUE(p.value()->Write(R"({"id":3,"method":"A.big","params":{"s":")" + big + "\"}}" + '\0').ok());
  const std::vector<std::string> got = ReadMessages(*p.value(), 3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], R"({"id":1,"result":{"echo":{"n":1}}})");
  EXPECT_EQ(got[1], R"({"id":2,"result":{"echo":{"n":2}}})");
  EXPECT_EQ(got[2], R"({"id":3,"result":{"echo":{"s":")" + big + "\"}}}");

  // Closing our end ends it; then reading fails, and so does writing.
  const DWORD pid = static_cast<DWORD>(p.value()->Id());
  EXPECT_EQ(pid, Pid());
  p.value()->Stop(seconds(20));
  EXPECT_TRUE(Gone(pid));
  EXPECT_TRUE(ReadMessages(*p.value(), 1).empty());
  EXPECT_FALSE(p.value()->Read(milliseconds(100)).ok());
  EXPECT_FALSE(p.value()->Write("{}").ok());
  EXPECT_EQ(File(L"log.txt"), "A.one -\nA.two -\nA.big -\n");
}

// Its standard streams are the NUL device and its descriptors 3 and 4 the two
// pipes; an inheritable file of the agent's stays out of it.
TEST_F(PipedProcessTest, TheProgramInheritsOnlyItsTwoPipeEnds) {
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE file = ::CreateFileW((dir_ / L"agent-file.txt").c_str(), GENERIC_WRITE, 0, &sa, CREATE_ALWAYS,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::ofstream(dir_ / L"agent-handle.txt") << reinterpret_cast<std::uintptr_t>(file) << " agent-file.txt";
  Result<std::unique_ptr<PipedProcess>> p = StartPipedProcess(Program(), {"--remote-debugging-pipe"});
  ::CloseHandle(file);
  ASSERT_TRUE(p.ok()) << p.error().message;
  // An answer comes after it has written down what it got.
  ASSERT_TRUE(p.value()->Write(std::string(R"({"id":1,"method":"A.one"})") + '\0').ok());
  ASSERT_EQ(ReadMessages(*p.value(), 1).size(), 1u);
  const std::string fds = File(L"fds.txt");
  EXPECT_EQ(fds.substr(fds.find('\n') + 1), "0 char\n1 char\n2 char\n3 pipe\n4 pipe\nagent-file not held\n");
}

TEST_F(PipedProcessTest, StopKillsAProgramThatDoesNotEnd) {
  Mode("hang-on-navigate");
  Result<std::unique_ptr<PipedProcess>> p = StartPipedProcess(Program(), {"--remote-debugging-pipe"});
  ASSERT_TRUE(p.ok()) << p.error().message;
  ASSERT_TRUE(p.value()->Write(std::string(R"({"id":1,"method":"Page.navigate"})") + '\0').ok());
  for (int i = 0; i < 500 && File(L"log.txt").empty(); ++i) ::Sleep(20);
  ASSERT_EQ(File(L"log.txt"), "Page.navigate -\n");
  const DWORD pid = static_cast<DWORD>(p.value()->Id());
  const auto start = Clock::now();
  p.value()->Stop(milliseconds(200));
  EXPECT_TRUE(Gone(pid));
  EXPECT_LT(Clock::now() - start, seconds(10));
  EXPECT_FALSE(p.value()->Read(milliseconds(1000)).ok());
}

TEST_F(PipedProcessTest, AProgramThatCannotStartIsAnError) {
  Result<std::unique_ptr<PipedProcess>> p = StartPipedProcess("C:\\no such folder\\browser.exe", {});
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(
      p.error().message.rfind("no se pudo ejecutar C:\\no such folder\\browser.exe: CreateProcess: ", 0), 0u)
      << p.error().message;
}

// The warm browser, unchanged, drives the stand-in through the process runner.
class WarmBrowserOnWindowsTest : public StandInBrowser {
 protected:
  std::unique_ptr<ProcessRunner> runner_ = MakeWindowsProcessRunner();
  std::unique_ptr<ImageDecoder> images_ = MakeWicImageDecoder();
  std::unique_ptr<PathRules> rules_ = MakeWindowsPathRules();

  html::WarmShot Shot(html::WarmBrowser& warm, std::int64_t width, milliseconds within) {
    return warm.Screenshot(Program(), "file:///C:/corvane/page.html", width, Clock::now() + within);
  }
};

// The screenshot of a page with a black bar on rows 2 and 3, as the printer gets it.
void ExpectBarRaster(platform::ImageDecoder& images, const std::string& png, int width) {
  escpos::PixelBudget budget(escpos::kMaxPicturePixels);
  Result<std::string> raster =
      escpos::PictureRasterBytes(images, png, budget, raster::RasterFormat{width, false, true});
  ASSERT_TRUE(raster.ok()) << raster.error().message;
  const std::string& r = raster.value();
  ASSERT_GE(r.size(), 8u);
  const int bytes = width / 8;
  EXPECT_EQ(r.substr(0, 6), std::string("\x1D\x76\x30\x00", 4) + static_cast<char>(bytes) + '\0');
  const int rows = static_cast<unsigned char>(r[6]) | static_cast<unsigned char>(r[7]) << 8;
  ASSERT_GE(rows, 4);
  ASSERT_EQ(r.size(), 8u + static_cast<std::size_t>(rows) * bytes);
  for (int y = 0; y < rows; ++y) {
    const char want = y == 2 || y == 3 ? '\xFF' : '\0';
    EXPECT_EQ(r.substr(8 + y * bytes, bytes), std::string(bytes, want)) << "row " << y;
  }
}

TEST_F(WarmBrowserOnWindowsTest, PrintsAreDrawnByOneBrowserOverItsPipe) {
  html::WarmBrowser warm(testing::SystemEnv(), *runner_, *rules_, Narrow(dir_.native()), seconds(60),
                         *images_);
  html::WarmShot shot = Shot(warm, 576, seconds(20));
  ASSERT_EQ(shot.failure, html::WarmFailure::kNone) << (shot.png.ok() ? "" : shot.png.error().message);
  ExpectBarRaster(*images_, shot.png.value(), 576);
  const long browser = warm.BrowserId();
  EXPECT_EQ(browser, static_cast<long>(Pid()));

  shot = Shot(warm, 384, seconds(20));
  ASSERT_EQ(shot.failure, html::WarmFailure::kNone) << (shot.png.ok() ? "" : shot.png.error().message);
  ExpectBarRaster(*images_, shot.png.value(), 384);
  EXPECT_EQ(warm.BrowserId(), browser);
  // The page's painted extent was asked for and only that much was captured.
  const std::string log = File(L"log.txt");
  EXPECT_NE(log.find("Runtime.evaluate"), std::string::npos) << log;
  EXPECT_NE(log.find("Page.captureScreenshot"), std::string::npos) << log;
  EXPECT_NE(File(L"args.bin").find("--remote-debugging-pipe"), std::string::npos);
}

// A browser that dies or hangs in the middle of a print fails it as the
// browser's fault, within its deadline, and leaves nothing running.
struct BrokenCase {
  const char* name;
  const char* mode;
};

class BrokenBrowserOnWindowsTest : public WarmBrowserOnWindowsTest,
                                   public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenBrowserOnWindowsTest, ThePrintFailsWithinItsDeadlineAndNothingIsLeft) {
  Mode(GetParam().mode);
  html::WarmBrowser warm(testing::SystemEnv(), *runner_, *rules_, Narrow(dir_.native()), seconds(60),
                         *images_);
  const auto start = Clock::now();
  // Its start under a loaded wine takes part of this.
  html::WarmShot shot = Shot(warm, 576, seconds(8));
  const auto took = Clock::now() - start;
  EXPECT_EQ(shot.failure, html::WarmFailure::kBrowser);
  EXPECT_FALSE(shot.png.ok());
  // The deadline, and the probe that tells a dead browser from a bad page.
  EXPECT_LT(took, seconds(8) + seconds(4));
  EXPECT_EQ(warm.BrowserId(), 0);
  // It failed in the middle of the print, not at its start.
  EXPECT_NE(File(L"log.txt").find("Page.navigate S"), std::string::npos) << File(L"log.txt");
  const DWORD pid = Pid();
  ASSERT_NE(pid, 0u);
  EXPECT_TRUE(Gone(pid));
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenBrowserOnWindowsTest,
                         ::testing::Values(BrokenCase{"dies", "die-on-navigate"},
                                           BrokenCase{"hangs", "hang-on-navigate"}),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace corvane::platform
