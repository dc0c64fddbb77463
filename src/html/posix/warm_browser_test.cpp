// The warm browser with stand-in browsers: a program that speaks the DevTools
// framing on its pipe, and browsers that die or hang, through the renderer.
#include "html/warm_browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "escpos/picture_raster_bytes.h"
#include "html/painted_extent.h"
#include "testing/posix/image_encoder.h"
#include "testing/posix/render_fixture.h"
#include "testing/system_env.h"

namespace corvane::html {
namespace {

using std::chrono::milliseconds;

// Answers the DevTools calls of a screenshot, drawing shot.png from the test
// folder (top.png for a clipped one, when there is one), and logs each start
// and each call ("method id") to log. The page paints down to the row in the
// file bottom, when there is one.
constexpr char kStandIn[] = R"(#!/usr/bin/python3
import base64, json, os, sys
here = os.path.dirname(os.path.abspath(__file__))
log = open(os.path.join(here, "log"), "a", buffering=1)
log.write("start %s\n" % " ".join(sys.argv[1:]))
pending, contexts = b"", 0
def send(m):
    os.write(4, json.dumps(m).encode() + b"\0")
while True:
    data = os.read(3, 65536)
    if not data:
        break
    pending += data
    while b"\0" in pending:
        text, _, pending = pending.partition(b"\0")
        m = json.loads(text)
        method, p, sid = m["method"], m.get("params", {}), m.get("sessionId")
        result = {}
        if method == "Target.createBrowserContext":
            contexts += 1
            result = {"browserContextId": "C%d" % contexts}
        elif method == "Target.createTarget":
            result = {"targetId": "T%s" % p["browserContextId"]}
        elif method == "Target.attachToTarget":
            result = {"sessionId": "S%s" % p["targetId"]}
        elif method == "Page.navigate":
            result = {"frameId": "F"}
        elif method == "Page.createIsolatedWorld":
            result = {"executionContextId": 7}
        elif method == "Runtime.evaluate" and os.path.exists(os.path.join(here, "bottom")):
            result = {"result": {"value": json.load(open(os.path.join(here, "bottom")))}}
        elif method == "Page.captureScreenshot":
            shot = "top.png" if "clip" in p and os.path.exists(os.path.join(here, "top.png")) else "shot.png"
            result = {"data": base64.b64encode(open(os.path.join(here, shot), "rb").read()).decode()}
        log.write("%s %s %s\n" % (method, sid or "-", json.dumps(p, sort_keys=True, separators=(",", ":"))))
        send({"id": m["id"], "result": result})
        if method == "Emulation.setVirtualTimePolicy" and "budget" in p:
            send({"method": "Emulation.virtualTimeBudgetExpired", "params": {}, "sessionId": sid})
)";

class WarmBrowserTest : public testing::RenderFixture {
 protected:
  void SetUp() override { dir_.Write("shot.png", "PNG bytes of the stand-in"); }

  void StandIn() {
    const std::string path = dir_.Write("browser.py", kStandIn);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    cfg_.BrowserPath = path;
  }

  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::istringstream in(dir_.Read("log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Waits until the stand-in has logged n lines that start with prefix.
  bool WaitForCount(const std::string& prefix, std::size_t n) {
    for (int i = 0; i < 500; ++i) {
      if (Count(prefix) >= n) return true;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return false;
  }

  std::size_t Count(const std::string& prefix) {
    std::size_t n = 0;
    for (const std::string& l : LogLines()) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
};

TEST_F(WarmBrowserTest, EachPrintGetsAContextOfItsOwnInOneBrowser) {
  StandIn();
  WarmBrowser warm(testing::SystemEnv(), *runner_, rules_, TmpDir(), milliseconds(60000), *images_);
  HtmlRenderer renderer = Renderer();
  renderer.UseWarmBrowser(&warm);
  Result<std::string> png = renderer.Screenshot("<p>hola</p>", 384, 0);
  ASSERT_TRUE(png.ok()) << png.error().message;
  EXPECT_EQ(png.value(), "PNG bytes of the stand-in");
  // The next prints' pages are opened ahead of time.
  ASSERT_TRUE(WaitForCount("Target.createTarget", 3));
  ASSERT_TRUE(WaitForCount("Emulation.setVirtualTimePolicy", 4));
  const std::size_t before_second = LogLines().size();
  png = renderer.Screenshot("<p>adiós</p>", 576, 0);
  ASSERT_TRUE(png.ok()) << png.error().message;
  EXPECT_EQ(png.value(), "PNG bytes of the stand-in");
  // Contexts are thrown away without waiting for the browser's answer.
  ASSERT_TRUE(WaitForCount("Target.disposeBrowserContext", 2));

  EXPECT_EQ(Count("start "), 1u);
  const std::vector<std::string> log = LogLines();
  EXPECT_NE(log[0].find("--remote-debugging-pipe"), std::string::npos) << log[0];
  // Each print: a new context with a page in it, its window size, its time
  // standing still; then the page, the world the painted rows are found in,
  // the time budget, how far it paints, the screenshot, and the context
  // thrown away. Pages opened ahead of time for
  // the next print may come between these lines, so each print's lines are
  // picked by its names.
  std::vector<std::string> targets;  // of each print, from its page's session
  for (const std::string& l : log) {
    if (l.rfind("Page.navigate ST", 0) == 0) targets.push_back(l.substr(15, l.find(' ', 15) - 15));
  }
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_NE(targets[0], targets[1]);
  for (int print = 0; print < 2; ++print) {
    const std::string target = targets[print];
    const std::string context = target.substr(1);
    SCOPED_TRACE(context);
    const std::string metrics = "Emulation.setDeviceMetricsOverride S" + target +
                                " {\"deviceScaleFactor\":1,\"height\":6000,\"mobile\":false,\"width\":";
    std::vector<std::string> want = {
        "Target.createTarget - {\"browserContextId\":\"" + context + "\",\"url\":\"about:blank\"}",
        "Target.attachToTarget - {\"flatten\":true,\"targetId\":\"" + target + "\"}",
        metrics + "384}",
        "Emulation.setVirtualTimePolicy S" + target + " {\"policy\":\"pause\"}",
        "Page.navigate S" + target + " {\"url\":\"file:///",
        // How far down the page paints is asked in a world of the agent's
        // own, made while the page's time runs.
        "Page.createIsolatedWorld S" + target + " {\"frameId\":",
        "Emulation.setVirtualTimePolicy S" + target +
            " {\"budget\":3000,\"policy\":\"pauseIfNetworkFetchesPending\"}",
        "Runtime.evaluate S" + target + " {\"contextId\":",
        "Page.captureScreenshot S" + target + " {\"format\":\"png\",\"optimizeForSpeed\":true}",
        "Target.disposeBrowserContext - {\"browserContextId\":\"" + context + "\"}",
    };
    // The second print is 576 dots wide: its page, opened ahead at the first
    // one's width, is resized before it is shown.
    if (print == 1) want.insert(want.begin() + 4, metrics + "576}");
    std::vector<std::string> got;
    std::size_t opened_at = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i].find("\"" + context + "\"") != std::string::npos ||
          log[i].find("\"" + target + "\"") != std::string::npos ||
          log[i].find("S" + target + " ") != std::string::npos) {
        if (got.empty()) opened_at = i;
        got.push_back(log[i]);
      }
    }
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i].rfind(want[i], 0), 0u) << got[i];
    if (print == 1) {
      EXPECT_LT(opened_at, before_second);
      // With a page to spare, none is opened while the print runs: from
      // loading its page to throwing its context away.
      auto starting = [](const std::string& prefix) {
        return [prefix](const std::string& l) { return l.rfind(prefix, 0) == 0; };
      };
      const auto loaded = std::find_if(log.begin(), log.end(), starting("Page.navigate S" + target));
      const auto thrown = std::find(log.begin(), log.end(), got.back());
      EXPECT_EQ(std::count_if(loaded, thrown, starting("Target.createTarget")), 0);
    }
  }
  // The page file is gone after each print; only a browser profile may stay,
  // and it goes with the browser.
  for (const std::string& name : TmpLeftovers()) EXPECT_NE(name.find("-profile"), std::string::npos) << name;
}

TEST_F(WarmBrowserTest, ABrowserClosedWhenIdleIsStartedAgainForTheNextPrint) {
  StandIn();
  WarmBrowser warm(testing::SystemEnv(), *runner_, rules_, TmpDir(), milliseconds(1), *images_);
  HtmlRenderer renderer = Renderer();
  renderer.UseWarmBrowser(&warm);
  ASSERT_TRUE(renderer.Screenshot("<p>uno</p>", 384, 0).ok());
  // Closed when idle, its profile folder with it.
  for (int i = 0; i < 1000 && warm.BrowserId() != 0; ++i) std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(warm.BrowserId(), 0);
  EXPECT_TRUE(TmpLeftovers().empty());
  ASSERT_TRUE(renderer.Screenshot("<p>dos</p>", 384, 0).ok());
  EXPECT_EQ(Count("start "), 2u);
}

TEST(OpenSpareNow, ALonePrintWithAPageReadyLetsTheNextOneWaitForItsReply) {
  struct Case {
    const char* name;
    std::size_t ready;
    int prints;
    bool open;
  } cases[] = {
      {"no print, none ready", 0, 0, true},
      {"no print, one ready", 1, 0, true},
      {"no print, all ready", kSpareTabs, 0, false},
      {"one print, one ready: after its reply", 1, 1, false},
      {"one print, none left: prints come one after the other", 0, 1, true},
      {"prints together, one ready", 1, 3, true},
      {"prints together, none ready", 0, 2, true},
      {"prints together, all ready", kSpareTabs, 4, false},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenSpareNow(c.ready, c.prints), c.open) << c.name;
}

TEST_F(WarmBrowserTest, AfterALonePrintThePageToSpareIsOpenedOnceItsRequestEnds) {
  StandIn();
  WarmBrowser warm(testing::SystemEnv(), *runner_, rules_, TmpDir(), milliseconds(60000), *images_);
  HtmlRenderer renderer = Renderer();
  renderer.UseWarmBrowser(&warm);
  {
    const WarmBrowser::Hold print = renderer.HoldForPrint();
    ASSERT_TRUE(renderer.Screenshot("<p>uno</p>", 384, 0).ok());
    // Its own page, then one opened beside it: none was left.
    ASSERT_TRUE(WaitForCount("Target.createTarget", 2));
    // Each page is paused when opened; the print's page also had its budget.
    ASSERT_TRUE(WaitForCount("Emulation.setVirtualTimePolicy", 3));
    std::ofstream(dir_.path() + "/log", std::ios::app) << "reply\n";
  }
  ASSERT_TRUE(WaitForCount("Target.createTarget", 3));
  const std::vector<std::string> log = LogLines();
  const auto reply = std::find(log.begin(), log.end(), "reply");
  ASSERT_NE(reply, log.end());
  EXPECT_EQ(std::count_if(reply, log.end(),
                          [](const std::string& l) { return l.rfind("Target.createTarget", 0) == 0; }),
            1);
}

TEST_F(WarmBrowserTest, PrintsThatComeTogetherHaveThePagesOpenedBesideThem) {
  StandIn();
  WarmBrowser warm(testing::SystemEnv(), *runner_, rules_, TmpDir(), milliseconds(60000), *images_);
  HtmlRenderer renderer = Renderer();
  renderer.UseWarmBrowser(&warm);
  const WarmBrowser::Hold first = renderer.HoldForPrint();
  const WarmBrowser::Hold second = renderer.HoldForPrint();
  ASSERT_TRUE(renderer.Screenshot("<p>uno</p>", 384, 0).ok());
  // Both pages to spare, while both requests are still under way.
  EXPECT_TRUE(WaitForCount("Target.createTarget", 1 + kSpareTabs));
}

// Counts the pictures decoded through it.
class CountingDecoder final : public platform::ImageDecoder {
 public:
  explicit CountingDecoder(platform::ImageDecoder& decoder) : decoder_(decoder) {}
  Status Decode(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink) override {
    ++decodes;
    return decoder_.Decode(data, max_pixels, sink);
  }
  std::atomic<int> decodes{0};

 private:
  platform::ImageDecoder& decoder_;
};

// A 48-dot picture, white but for the dark rows given.
std::string Picture(int height, const std::vector<int>& dark_rows) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(48 * height) * 4, 0xFF);
  for (int y : dark_rows) {
    for (int x = 0; x < 48; ++x) {
      std::uint8_t* px = &rgba[(static_cast<std::size_t>(y) * 48 + static_cast<std::size_t>(x)) * 4];
      px[0] = px[1] = px[2] = 0;
    }
  }
  return testing::EncodeRgbaPng(48, height, rgba);
}

TEST_F(WarmBrowserTest, AScreenshotIsDecodedOnceOnItsWayToRaster) {
  // The page paints down to row 10: the screenshot's top is its first 138 rows.
  const std::string top = Picture(10 + kWhiteMargin, {2, 9});
  const std::string top_not_white = Picture(10 + kWhiteMargin, {2, 9, 100});
  const std::string whole = Picture(300, {5, 200});
  struct Case {
    const char* name;
    const char* bottom;  // what the page's script answers
    const std::string& top;
    int decodes;
    const std::string& printed;
  } cases[] = {
      {"top", "10", top, 1, top},
      {"top_not_white_so_the_whole_window", "10", top_not_white, 2, whole},
      {"whole_window", "-1", top, 1, whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn();
    dir_.Write("bottom", c.bottom);
    dir_.Write("top.png", c.top);
    dir_.Write("shot.png", whole);
    CountingDecoder counting(*images_);
    WarmBrowser warm(testing::SystemEnv(), *runner_, rules_, TmpDir(), milliseconds(60000), counting);
    HtmlRenderer renderer(testing::SystemEnv(), RenderFolder(paths_.DataDir()), *runner_, counting, cfg_,
                          rules_);
    renderer.UseWarmBrowser(&warm);
    Result<std::string> raster = renderer.RenderHTML("<p>hola</p>", 48, 0, false);
    ASSERT_TRUE(raster.ok()) << raster.error().message;
    EXPECT_EQ(counting.decodes.load(), c.decodes);
    escpos::PixelBudget budget;
    Result<std::string> want =
        escpos::PictureRasterBytes(*images_, c.printed, budget, raster::RasterFormat{48, false, true});
    ASSERT_TRUE(want.ok());
    EXPECT_EQ(raster.value(), want.value());
  }
}

// Browsers whose pipe mode fails in some way; their one-shot runs work.
struct BrokenCase {
  const char* name;
  const char* pipe_mode;  // what the browser does when driven over the pipe
};

class BrokenWarmBrowserTest : public WarmBrowserTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenWarmBrowserTest, ThePrintIsDrawnByAOneShotRun) {
  FakeBrowser(std::string("case \"$*\" in *--remote-debugging-pipe*) ") + GetParam().pipe_mode +
              " ;; esac\n" + Copy("shot.png") + "\"$png\"\n");
  WarmBrowser warm(testing::SystemEnv(), *runner_, rules_, TmpDir(), milliseconds(60000), *images_);
  HtmlRenderer renderer = Renderer(milliseconds(20000));
  renderer.UseWarmBrowser(&warm);
  Result<std::string> png = renderer.Screenshot("<p>hola</p>", 576, 0);
  ASSERT_TRUE(png.ok()) << png.error().message;
  EXPECT_EQ(png.value(), "PNG bytes of the stand-in");
  EXPECT_TRUE(TmpLeftovers().empty());
  EXPECT_EQ(warm.BrowserId(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenWarmBrowserTest,
    ::testing::Values(BrokenCase{"dies_at_once", "exit 1"}, BrokenCase{"hangs", "exec sleep 600"},
                      BrokenCase{"speaks_garbage", "printf 'not json\\000' >&4; exec sleep 600"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::html
