/*
 * Runs the HTML print method from its JSON parameters to the queued bytes, with no real browser or
 * printer. A fake process runner writes the screenshot, a fake decoder turns it into a fixed
 * picture, and a fake queue keeps what it is given. The fixture joins these to a real renderer and
 * a real HeavyWork, so the tests can check the job's bytes, the error texts and whether the
 * browser was started at all.
 */
#include "server/html_method.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/fake_platform.h"
#include "testing/fake_submitter.h"
#include "testing/hex_bytes.h"
#include "testing/system_env.h"

namespace corvane::server {
namespace {

using testing::Hex;
using testing::ToHex;

// A browser that writes "PNG" wherever it is asked to put its screenshot.
class ScreenshotRunner final : public platform::ProcessRunner {
 public:
  int runs = 0;
  Result<platform::ProcessOutcome> Run(const std::string&, const std::vector<std::string>& args,
                                       std::chrono::milliseconds) override {
    ++runs;
    for (const std::string& a : args) {
      // The prefix is 13 characters long, so substr(13) leaves just the path. The file must exist
      // after the run, as a real browser's would, for the render to go on to the decoder.
      if (a.rfind("--screenshot=", 0) == 0) std::ofstream(a.substr(13), std::ios::binary) << "PNG";
    }
    return platform::ProcessOutcome{};
  }
  // Nothing is found in the path, so the tests depend on cfg_.BrowserPath and not on a browser
  // installed on the machine.
  std::string FindInPath(const std::string&) override { return {}; }
  bool RunningAsRoot() override { return false; }
  // The one-shot run only: no browser is kept here.
  Result<std::unique_ptr<platform::PipedProcess>> StartPiped(const std::string& program,
                                                             const std::vector<std::string>&) override {
    return MakeError("no se pudo ejecutar " + program);
  }
};

// Every picture is 8 × 4 with a black top row.
class TopRowDecoder final : public platform::ImageDecoder {
 public:
  Status Decode(std::string_view, std::uint64_t, raster::PixelSink& sink) override {
    sink.Start(8, 4, 0, 0);
    for (int y = 0; y < 4; ++y) {
      // Three bytes a dot, 24 for the row: all 0 is black, all 255 is white.
      const std::vector<std::uint8_t> row(8 * 3, y == 0 ? 0 : 255);
      sink.Row(row.data(), raster::PixelLayout::kRgb8);
    }
    return Status::Ok();
  }
};

class HtmlMethodTest : public ::testing::Test {
 protected:
  // renderer_ is built before the body sets BrowserPath. That works because it sees later changes
  // to cfg_, which ErrorsQueueNothing also relies on.
  HtmlMethodTest()
      : paths_(dir_.path()),
        renderer_(testing::SystemEnv(), html::RenderFolder(paths_.DataDir()), runner_, decoder_, cfg_,
                  rules_) {
    cfg_.BrowserPath = dir_.Write("browser", "");
  }

  // Members are built in this order and destroyed in reverse: renderer_ must stay below what it is
  // given, and dir_ comes first so that the folder outlasts everything that uses it.
  testing::TempDir dir_;
  testing::FakePaths paths_;
  ScreenshotRunner runner_;
  TopRowDecoder decoder_;
  config::Config cfg_;
  testing::FakePathRules rules_;
  html::HtmlRenderer renderer_;
  testing::FakeSubmitter queue_;
  // A single slot lets one held slot block every render; the short wait keeps the test of giving
  // up quick.
  HeavyWork work_{1, std::chrono::milliseconds(50)};
};

TEST_F(HtmlMethodTest, RenderedCopiesGoToThePrinterAsOneJob) {
  Result<Json> r = HtmlMethod(R"({"printer":"Caja 1","html":"<p>Hola</p>","copies":2,"job":"pedido"})",
                              renderer_, cfg_, queue_, work_);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r.value(), (Json{{"id", "1"}, {"state", "printed"}}));
  ASSERT_EQ(queue_.jobs.size(), 1u);
  EXPECT_EQ(queue_.jobs[0].target, target::PrintTarget(target::SpoolerPrinter{"Caja 1"}));
  EXPECT_EQ(queue_.jobs[0].name, "pedido");
  // The picture is narrower than the paper, so it prints at its own 8 dots.
  const std::string once =
      testing::Hex("1B 40 1B 74 13  1D 76 30 00 01 00 04 00 FF 00 00 00  1B 64 03 1D 56 42 03");
  // The eight dots of a row pack into one byte: FF for the black row, then 00 for each of the
  // three white ones. The whole sequence comes twice because copies is 2, yet it is one job.
  EXPECT_EQ(testing::ToHex(queue_.jobs[0].data), testing::ToHex(once + once));
}

TEST_F(HtmlMethodTest, TheQueuesRefusalIsTheError) {
  queue_.refusal =
      MakeError("la cola está llena: 1000 trabajos pendientes; espere a que se impriman o cancele alguno");
  Result<Json> r = HtmlMethod(R"({"html":"<p>Hola</p>"})", renderer_, cfg_, queue_, work_);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message,
            "la cola está llena: 1000 trabajos pendientes; espere a que se impriman o cancele alguno");
  // The fake keeps the job even when it refuses it, so a count of 1 shows the method submitted
  // once and did not try again.
  EXPECT_EQ(queue_.jobs.size(), 1u);
}

TEST_F(HtmlMethodTest, ErrorsQueueNothing) {
  struct Case {
    const char* params;
    const char* error_prefix;
    bool browser_runs;
  } cases[] = {
      {"", "json: ", false},
      {R"({"html":5})", "json: ", false},
      {R"({"html":"x","widthDots":5000})", "widthDots: 5000 supera el máximo", false},
      {R"({"html":"x","copies":1001})", "copies: 1001 supera el máximo de 1000 copias", false},
  };
  for (const Case& c : cases) {
    // The count before the call, since runner_ is shared by all the cases.
    const int runs = runner_.runs;
    Result<Json> r = HtmlMethod(c.params, renderer_, cfg_, queue_, work_);
    ASSERT_FALSE(r.ok()) << c.params;
    EXPECT_EQ(r.error().message.rfind(c.error_prefix, 0), 0u) << r.error().message;
    EXPECT_EQ(runner_.runs > runs, c.browser_runs) << c.params;
  }

  // The parameters are good this time, so the failure comes from the render itself and must still
  // leave the queue empty.
  cfg_.BrowserPath = dir_.path() + "/no-existe";
  Result<Json> r = HtmlMethod(R"({"html":"x"})", renderer_, cfg_, queue_, work_);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "no se encontró Microsoft Edge ni Chrome para dibujar el HTML");
  EXPECT_TRUE(queue_.jobs.empty());
}

TEST_F(HtmlMethodTest, WaitsForItsTurnAndGivesUpWithoutRunningTheBrowser) {
  const char* params = R"({"html":"<p>Hola</p>"})";
  {
    // Holds the only slot until the end of the block, so the call below waits 50 ms and gives up.
    Result<HeavyWork::Slot> taken = work_.Enter();  // another request's browser run
    ASSERT_TRUE(taken.ok());
    Result<Json> r = HtmlMethod(params, renderer_, cfg_, queue_, work_);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "el agente está ocupado con otros trabajos; inténtelo de nuevo");
    EXPECT_EQ(runner_.runs, 0);
    EXPECT_TRUE(queue_.jobs.empty());
  }
  // The slot is free again, and the same request now goes through with exactly one run of the
  // browser.
  EXPECT_TRUE(HtmlMethod(params, renderer_, cfg_, queue_, work_).ok());
  EXPECT_EQ(runner_.runs, 1);
}

TEST_F(HtmlMethodTest, RegistersTheName) {
  MethodTable table;
  AddHtmlMethod(table, renderer_, cfg_, queue_, work_);
  EXPECT_NE(table.Find("html"), nullptr);
  // Method names are matched by case.
  EXPECT_EQ(table.Find("HTML"), nullptr);
}

}  // namespace
}  // namespace corvane::server
