/*
 * Checks the way from a print request's JSON to the bytes of the finished printer job, with a
 * shell script standing in for the browser. The script ignores the page and hands back a picture
 * made by the test, so the expected job can be written out byte for byte: 5 initialisation bytes,
 * one raster band, then the drawer and cut commands. The fake also records its arguments, which
 * show the window width that was chosen and, by their absence, that the browser was not started.
 */
#include "html/build.h"

#include <gtest/gtest.h>

#include <bit>

#include "testing/hex_bytes.h"
#include "testing/posix/image_encoder.h"
#include "testing/posix/render_fixture.h"

namespace corvane::html {
namespace {

// Keys match in any letter case, an unknown key such as "otro" is ignored, and null counts as
// absent. A value of the wrong type is still an error, and so is a document that is not an object.
TEST(DecodeHtmlParams, LenientWithOptionalCut) {
  struct Case {
    const char* json;
    // Empty means the request did not say, which must stay distinct from false: the build cuts the
    // paper in the first case and not in the second.
    std::optional<bool> cut;
  } cases[] = {
      {R"({})", std::nullopt},
      {R"({"cut":null})", std::nullopt},
      {R"({"cut":true})", true},
      {R"({"CUT":false})", false},
  };
  for (const Case& c : cases) {
    Result<HtmlParams> p = DecodeHtmlParams(ParseJson(c.json).value());
    ASSERT_TRUE(p.ok()) << c.json;
    EXPECT_EQ(p->Cut, c.cut) << c.json;
  }

  Result<HtmlParams> p = DecodeHtmlParams(ParseJson(R"({"printer":{"host":"10.0.0.5"},"HTML":"<p>x</p>",
      "widthdots":512,"cssWidth":256,"dither":true,"openDrawer":true,"copies":2,"job":"pedido 7","otro":1})")
                                              .value());
  ASSERT_TRUE(p.ok()) << p.error().message;
  EXPECT_EQ(p->Printer.network()->host, "10.0.0.5");
  EXPECT_EQ(p->Html, "<p>x</p>");
  EXPECT_EQ(p->WidthDots, 512);
  EXPECT_EQ(p->CssWidth, 256);
  EXPECT_TRUE(p->Dither);
  EXPECT_TRUE(p->OpenDrawer);
  EXPECT_EQ(p->Copies, 2);
  EXPECT_EQ(p->Job, "pedido 7");

  for (const char* bad : {R"({"widthDots":"576"})", R"({"cut":"no"})", R"({"printer":5})", "[]"}) {
    EXPECT_FALSE(DecodeHtmlParams(ParseJson(bad).value()).ok()) << bad;
  }
}

// An RGB picture, white but for black rows [dark_from, dark_to).
std::string WhitePng(int width, int height, int dark_from = 0, int dark_to = 0) {
  // Filling with 255 sets the alpha bytes as well. The loop below clears just the three colour
  // bytes, so the black rows stay opaque. With the default range no row is dark.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 255);
  for (int y = dark_from; y < dark_to; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* px = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      px[0] = px[1] = px[2] = 0;
    }
  }
  return testing::EncodeRgbaPng(width, height, rgba);
}

// One raster band header (GS v 0) for rows of bytes_per_row bytes.
std::string BandHeader(int bytes_per_row, int rows) {
  std::string h = testing::Hex("1D 76 30 00");
  // Both numbers go low byte first: 72 bytes a row is 48 00, and 300 rows would be 2C 01.
  h += static_cast<char>(bytes_per_row & 255);
  h += static_cast<char>(bytes_per_row >> 8);
  h += static_cast<char>(rows & 255);
  h += static_cast<char>(rows >> 8);
  return h;
}

class BuildTest : public testing::RenderFixture {
 protected:
  // The browser "draws" this picture whatever the page, and records its arguments.
  void Draws(const std::string& png) {
    // The arguments are written one to a line, so a test can look for a whole argument by its
    // ending newline.
    dir_.Write("screenshot.png", png);
    FakeBrowser("printf '%s\\n' \"$@\" > '" + dir_.path() + "/args'\n" + Copy("screenshot.png") +
                "\"$png\"\n");
  }
};

TEST_F(BuildTest, PictureThenDrawerThenCut) {
  // A 576-dot screenshot with one black row (row 2) in 60: trimmed to 12 rows.
  Draws(WhitePng(576, 60, 2, 3));
  // Rows 0 to 2 plus 9 blank rows under the black one make 12. A row of 576 dots takes 72 bytes,
  // and a set bit is a black dot, so the black row is all FF.
  std::string picture = BandHeader(72, 12);
  for (int y = 0; y < 12; ++y) picture += std::string(72, y == 2 ? '\xFF' : '\0');
  const std::string init = testing::Hex("1B 40 1B 74 13");

  struct Case {
    const char* params;
    // What must follow the picture. An absent or null cut ends the job like true, and the drawer
    // bytes come before the cut bytes when both are present.
    std::string tail;
  } cases[] = {
      {R"({})", testing::Hex("1B 64 03 1D 56 42 03")},
      {R"({"cut":null})", testing::Hex("1B 64 03 1D 56 42 03")},
      {R"({"cut":true})", testing::Hex("1B 64 03 1D 56 42 03")},
      {R"({"cut":false})", ""},
      {R"({"cut":false,"openDrawer":true})", testing::Hex("1B 70 00 19 FA")},
      {R"({"openDrawer":true})", testing::Hex("1B 70 00 19 FA 1B 64 03 1D 56 42 03")},
  };
  for (const Case& c : cases) {
    Result<std::string> job =
        BuildHTML(DecodeHtmlParams(ParseJson(c.params).value()).value(), Renderer(), 576);
    ASSERT_TRUE(job.ok()) << c.params << ": " << job.error().message;
    EXPECT_EQ(testing::ToHex(job.value()), testing::ToHex(init + picture + c.tail)) << c.params;
  }
  EXPECT_TRUE(TmpLeftovers().empty());
}

TEST_F(BuildTest, DitherSpreadsGreyThatTheThresholdPrintsBlack) {
  std::vector<std::uint8_t> grey(576 * 20 * 4, 128);
  // Every fourth byte is alpha; it goes back to 255 so that the grey is opaque and not blended
  // with a background.
  for (std::size_t i = 3; i < grey.size(); i += 4) grey[i] = 255;
  Draws(testing::EncodeRgbaPng(576, 20, grey));
  const std::string head = testing::Hex("1B 40 1B 74 13") + BandHeader(72, 20);
  HtmlParams p;
  // Without the cut the rows are the last bytes of the job, so everything after head can be
  // counted as dots.
  p.Cut = false;
  Result<std::string> plain = BuildHTML(p, Renderer(), 576);
  ASSERT_TRUE(plain.ok()) << plain.error().message;
  EXPECT_EQ(testing::ToHex(plain.value()), testing::ToHex(head + std::string(72 * 20, '\xFF')));
  p.Dither = true;
  Result<std::string> dithered = BuildHTML(p, Renderer(), 576);
  ASSERT_TRUE(dithered.ok()) << dithered.error().message;
  ASSERT_EQ(dithered->size(), plain->size());
  EXPECT_EQ(testing::ToHex(dithered->substr(0, head.size())), testing::ToHex(head));
  int black = 0;
  // Each set bit is one black dot. Of 576 × 20 = 11520 dots, between 4608 and 6912 may be black.
  for (unsigned char c : dithered->substr(head.size())) black += std::popcount(c);
  // Level 128 of 255: about half the dots.
  EXPECT_NEAR(black / (576.0 * 20), 0.5, 0.1);
}

// With no dark row to measure from, 10 rows are still printed: 10 × 72 = 720 zero bytes, not the
// 6000 rows of the screenshot.
TEST_F(BuildTest, BlankPageKeepsItsTopTenRows) {
  Draws(WhitePng(576, 6000));
  Result<std::string> job = BuildHTML(HtmlParams{}, Renderer(), 576);
  ASSERT_TRUE(job.ok()) << job.error().message;
  EXPECT_EQ(testing::ToHex(job.value()),
            testing::ToHex(testing::Hex("1B 40 1B 74 13") + BandHeader(72, 10) + std::string(720, '\0') +
                           testing::Hex("1B 64 03 1D 56 42 03")));
}

TEST_F(BuildTest, WidthFromRequestOrConfiguration) {
  // The picture is as wide as the window; the fake draws 576 dots whatever it
  // is asked, so narrower widths also show the picture being scaled down.
  Draws(WhitePng(576, 40, 0, 1));
  struct Case {
    std::int64_t requested, configured;
    const char* window;
    int bytes_per_row, rows;
  } cases[] = {
      {0, 576, "--window-size=576,6000", 72, 10},
      {-1, 384, "--window-size=384,6000", 48, 6},  // 384 × 10 / 576
      {288, 576, "--window-size=288,6000", 36, 5},
  };
  for (const Case& c : cases) {
    HtmlParams p;
    p.WidthDots = c.requested;
    Result<std::string> job = BuildHTML(p, Renderer(), c.configured);
    ASSERT_TRUE(job.ok()) << job.error().message;
    // The newline makes the match end where the argument ends.
    EXPECT_NE(dir_.Read("args").find(std::string(c.window) + "\n"), std::string::npos) << c.window;
    // Skips the 5 initialisation bytes and compares the 8-byte band header.
    EXPECT_EQ(testing::ToHex(job->substr(5, 8)), testing::ToHex(BandHeader(c.bytes_per_row, c.rows)))
        << c.window;
  }
}

TEST_F(BuildTest, RenderErrorsEndTheBuild) {
  cfg_.BrowserPath = dir_.path() + "/nada";
  Result<std::string> job = BuildHTML(HtmlParams{}, Renderer(), 576);
  ASSERT_FALSE(job.ok());
  EXPECT_EQ(job.error().message, "no se encontró Microsoft Edge ni Chrome para dibujar el HTML");

  Draws(WhitePng(8, 8));
  HtmlParams wide;
  wide.WidthDots = 100000;
  job = BuildHTML(wide, Renderer(), 576);
  ASSERT_FALSE(job.ok());
  EXPECT_EQ(job.error().message, "widthDots: 100000 supera el máximo de 4096 puntos");
  // The same limit applies to the configured width, but the message names width_dots instead of
  // the request's widthDots, so the user can tell which setting to correct.
  job = BuildHTML(HtmlParams{}, Renderer(), 5000);
  ASSERT_FALSE(job.ok());
  EXPECT_EQ(job.error().message, "width_dots: 5000 supera el máximo de 4096 puntos");
  EXPECT_FALSE(dir_.Exists("args"));  // the browser never ran
}

}  // namespace
}  // namespace corvane::html
