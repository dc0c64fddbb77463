// HTML prints drawn by the real headless Chromium, read back as a printer would
// print them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/build.h"
#include "testing/hex_bytes.h"
#include "testing/posix/render_fixture.h"
#include "testing/system_env.h"
#include "util/base64.h"

namespace corvane::html {
namespace {

using std::chrono::milliseconds;

// The dots a printer prints for a job: its GS v 0 bands stacked, one bool per dot.
struct Printout {
  int width = 0;
  std::vector<std::vector<bool>> rows;
  std::string after;  // the bytes after the last band

  bool Dark(int x, int y) const { return rows[y][x]; }
  // Whether any dot in rows [y0, y1) and columns [x0, x1) is black.
  bool AnyDark(int x0, int x1, int y0, int y1) const {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (rows[y][x]) return true;
      }
    }
    return false;
  }
  bool AllDark(int y0, int y1) const {
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < width; ++x) {
        if (!rows[y][x]) return false;
      }
    }
    return true;
  }
  // The printout as a PBM file, which picture tools (zbarimg) read.
  std::string Pbm() const {
    std::string out = "P4\n" + std::to_string(width) + " " + std::to_string(rows.size()) + "\n";
    for (const auto& row : rows) {
      for (int j = 0; j < (width + 7) / 8; ++j) {
        unsigned char b = 0;
        for (int k = 0; k < 8 && j * 8 + k < width; ++k) b |= row[j * 8 + k] ? 0x80 >> k : 0;
        out += static_cast<char>(b);
      }
    }
    return out;
  }
};

// Reads the bands that follow the 5 initialisation bytes of a job.
Printout ReadPrintout(const std::string& job) {
  Printout p;
  std::size_t i = 5;
  while (i + 8 <= job.size() && job.compare(i, 4, testing::Hex("1D 76 30 00")) == 0) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(job[i + k]); };
    const int x = byte(4) | byte(5) << 8;
    const int h = byte(6) | byte(7) << 8;
    p.width = x * 8;
    i += 8;
    for (int y = 0; y < h; ++y, i += x) {
      std::vector<bool> row(p.width);
      for (int px = 0; px < p.width; ++px)
        row[px] = (static_cast<unsigned char>(job[i + px / 8]) << (px % 8)) & 0x80;
      p.rows.push_back(std::move(row));
    }
  }
  p.after = job.substr(i);
  return p;
}

class ChromiumTest : public testing::RenderFixture {
 protected:
  void SetUp() override {
    // The real browser, found by name in PATH as the agent does on Linux.
    if (runner_->FindInPath("chromium").empty()) GTEST_SKIP() << "chromium is not installed";
  }

  HtmlRenderer RealRenderer() {
    return HtmlRenderer(testing::SystemEnv(), RenderFolder(paths_.DataDir()), *runner_, *images_, cfg_,
                        *real_rules_);
  }

  // The agent's own rules on Linux: the browser found by name in PATH.
  std::unique_ptr<platform::PathRules> real_rules_ = platform::MakePosixPathRules(*runner_);

  // Runs a shell command line of the test's own; returns its standard output.
  std::string Sh(const std::string& command) {
    Result<platform::ProcessOutcome> r = runner_->Run("/bin/sh", {"-c", command}, milliseconds(20000));
    EXPECT_TRUE(r.ok() && r->exit_code == 0) << command << "\n" << (r.ok() ? r->output : r.error().message);
    return r.ok() ? r->output : std::string();
  }
};

TEST_F(ChromiumTest, ReceiptWithTableAndQrCode) {
  // A version 1 QR code, 21 modules and a margin of 2: 25 pixels, drawn 100 CSS
  // pixels wide, so 8 dots a module at 576 dots.
  Sh("qrencode -v 1 -l M -m 2 -s 1 -o '" + dir_.path() + "/qr.png' CORVANE-1234");
  const std::string qr = dir_.Read("qr.png");
  ASSERT_FALSE(qr.empty());

  // Laid out 288 CSS pixels wide at zoom 2. Heights are fixed, so every row of
  // dots is known: bar 0-39, table 40-159, QR code 180-379, bar 400-409.
  HtmlParams p;
  p.Html = R"(<style>
  body{font:16px sans-serif}
  td{height:30px;padding:0 4px}
  img{display:block;margin:10px auto;width:100px;height:100px;image-rendering:pixelated}
</style>
<div style="height:20px;background:#000"></div>
<table style="width:100%;border-collapse:collapse">
  <tr><td>Café</td><td style="text-align:right">2,50 €</td></tr>
  <tr><td>Total</td><td style="text-align:right">2,50 €</td></tr>
</table>
<img src="data:image/png;base64,)" +
           Base64Encode(qr) + R"(">
<div style="height:5px;margin-top:10px;background:#000"></div>)";
  Result<std::string> job = BuildHTML(p, RealRenderer(), 576);
  ASSERT_TRUE(job.ok()) << job.error().message;
  EXPECT_TRUE(TmpLeftovers().empty());

  ASSERT_EQ(testing::ToHex(job->substr(0, 5)), "1B 40 1B 74 13");
  const Printout out = ReadPrintout(job.value());
  EXPECT_EQ(testing::ToHex(out.after), "1B 64 03 1D 56 42 03");
  ASSERT_EQ(out.width, 576);
  // The blank rest of the 6000-row screenshot is cut 9 rows under the last bar.
  ASSERT_EQ(out.rows.size(), 419u);

  EXPECT_TRUE(out.AllDark(0, 40));
  for (int row_top : {40, 100}) {  // each table row: text on the left and on the right
    EXPECT_TRUE(out.AnyDark(0, 200, row_top, row_top + 60)) << row_top;
    EXPECT_TRUE(out.AnyDark(376, 576, row_top, row_top + 60)) << row_top;
    EXPECT_FALSE(out.AnyDark(200, 376, row_top, row_top + 60)) << row_top;
  }
  EXPECT_FALSE(out.AnyDark(0, 576, 160, 180));
  EXPECT_TRUE(out.AnyDark(188, 388, 180, 380));
  EXPECT_FALSE(out.AnyDark(0, 188, 180, 380));
  EXPECT_FALSE(out.AnyDark(388, 576, 180, 380));
  EXPECT_FALSE(out.AnyDark(0, 576, 380, 400));
  EXPECT_TRUE(out.AllDark(400, 410));
  EXPECT_FALSE(out.AnyDark(0, 576, 410, 419));

  // A reader scans the printed code back.
  dir_.Write("printout.pbm", out.Pbm());
  EXPECT_EQ(Sh("zbarimg --raw -q '" + dir_.path() + "/printout.pbm' 2>/dev/null"), "CORVANE-1234\n");
}

TEST_F(ChromiumTest, EmptyPagePrintsTenWhiteRows) {
  Result<std::string> job = BuildHTML(HtmlParams{}, RealRenderer(), 576);
  ASSERT_TRUE(job.ok()) << job.error().message;
  EXPECT_EQ(testing::ToHex(job.value()),
            testing::ToHex(testing::Hex("1B 40 1B 74 13 1D 76 30 00 48 00 0A 00") + std::string(720, '\0') +
                           testing::Hex("1B 64 03 1D 56 42 03")));
  EXPECT_TRUE(TmpLeftovers().empty());
}

}  // namespace
}  // namespace corvane::html
