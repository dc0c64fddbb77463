/*
 * Checks how the renderer runs a browser process and what it leaves on disk, using shell scripts
 * in the browser's place. A script finds the page in $page and must write its picture to $png; by
 * recording, hanging, failing or writing rubbish it plays one browser behaviour per test. Most
 * tests end by checking that the temporary folder holds no leftovers, since the page, the
 * screenshot and the profile have to go after failures as well as successes.
 */
#include "html/render.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "escpos/decode_image.h"
#include "escpos/limits.h"
#include "html/page.h"
#include "testing/posix/processes.h"
#include "testing/posix/render_fixture.h"
#include "util/base64.h"

namespace corvane::html {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A 4 × 3 white PNG.
const char kPngBase64[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAADklEQVR4nGP4jwQYcHIAu4cj3ZP55DwAAAAASUVORK5CYII=";

class RenderTest : public testing::RenderFixture {
 protected:
  // The picture is kept both as bytes to compare with and as a file that the scripts can copy.
  RenderTest() : png_(Base64Decode(kPngBase64).value()) { dir_.Write("screenshot.png", png_); }
  std::string png_;
};

// The browser is looked for before anything is written, so not even the temporary folder may
// appear.
TEST_F(RenderTest, NoBrowserWritesNothing) {
  cfg_.BrowserPath = dir_.path() + "/no-existe/msedge.exe";
  Result<std::string> r = Renderer().Screenshot("<p>hola</p>", 576, 0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "no se encontró Microsoft Edge ni Chrome para dibujar el HTML");
  EXPECT_FALSE(fs::exists(TmpDir()));
}

// Covers a page, a screenshot and a profile folder with nested content. The folder itself stays
// when it exists and is not created when it does not.
TEST_F(RenderTest, LeftoversOfAnEarlierRunAreRemoved) {
  dir_.Write("data/tmp/0123456789.html", "<p>hola</p>");
  dir_.Write("data/tmp/0123456789.png", png_);
  dir_.Write("data/tmp/0123456789-profile/Default/cache", "cache");
  Renderer().RemoveLeftovers();
  EXPECT_TRUE(fs::is_directory(TmpDir()));
  EXPECT_EQ(TmpLeftovers(), std::vector<std::string>{});
  fs::remove_all(TmpDir());
  Renderer().RemoveLeftovers();  // no folder: nothing to do
  EXPECT_FALSE(fs::exists(TmpDir()));
}

TEST_F(RenderTest, BrowserGetsPageAndArgumentsAndEverythingIsRemoved) {
  // The fake records its arguments and page, then writes a screenshot.
  FakeBrowser("printf '%s\\n' \"$@\" > '" + dir_.path() + "/args'\n" + "cp \"$page\" '" + dir_.path() +
              "/page'\n" + Copy("screenshot.png") + "\"$png\"\n");
  // Shell syntax and quotes in the markup must reach the page as plain text. If a shell ever ran
  // them, the MARCA files checked at the end would appear in the working directory.
  const std::string markup = "<p>$(touch MARCA) `touch MARCA2` ; \"x\" 'y'</p>";
  Result<std::string> r = Renderer().Screenshot(markup, 576, 380);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r.value(), png_);

  // The fake had to copy the page, because the original is gone once Screenshot returns. The zoom
  // is 576 / 380.
  EXPECT_EQ(dir_.Read("page"), PageFor(markup, "1.5157894736842106"));

  std::vector<std::string> args;
  std::istringstream lines(dir_.Read("args"));
  for (std::string line; std::getline(lines, line);) args.push_back(line);
  // Guards the access to args[9] below.
  ASSERT_GE(args.size(), 11u);
  // The temporary name is the first 10 characters of a fresh token.
  const std::string shot_prefix = "--screenshot=" + TmpDir() + "/";
  ASSERT_EQ(args[9].rfind(shot_prefix, 0), 0u) << args[9];
  // The name differs on each run, so it is read out of the screenshot argument and the whole
  // expected command line is then rebuilt from it. This also proves that page, picture and profile
  // share one name.
  const std::string name = args[9].substr(shot_prefix.size(), 10);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
  const std::string base = TmpDir() + "/" + name;
  EXPECT_EQ(args, BrowserArgs(576, base + "-profile", base + ".png", rules_.FileUrl(base + ".html"),
                              runner_->RunningAsRoot()));

  EXPECT_TRUE(TmpLeftovers().empty());
  EXPECT_FALSE(fs::exists("MARCA"));
  EXPECT_FALSE(fs::exists("MARCA2"));
}

TEST_F(RenderTest, HangingBrowserIsKilledWithItsChildren) {
  // The script starts a child, notes its process id and waits, so killing the script alone would
  // leave the sleep running.
  FakeBrowser("sleep 30 &\necho $! > '" + dir_.path() + "/child'\nwait\n");
  Result<std::string> r = Renderer(milliseconds(500)).Screenshot("<p>x</p>", 576, 0);
  ASSERT_FALSE(r.ok());
  // The message ends in a space because the browser's output, empty here, is appended after it.
  EXPECT_EQ(r.error().message, "error dibujando HTML: el navegador no terminó en 500 ms y se detuvo ");

  int child = 0;
  std::istringstream(dir_.Read("child")) >> child;
  // Stays 0 if the script never got as far as writing the id, which would make the next check
  // meaningless.
  ASSERT_GT(child, 0);
  EXPECT_TRUE(testing::WaitUntilGone(child)) << "the browser's child outlived the deadline";
  EXPECT_TRUE(TmpLeftovers().empty());  // the page and the filled profile folder
}

// The screenshot decides, not the exit status: status 1 with a picture present still gives a
// print.
TEST_F(RenderTest, FailedRunThatLeftAScreenshotStillRenders) {
  FakeBrowser(Copy("screenshot.png") + "\"$png\"\necho 'GPU process exited' >&2\nexit 1\n");
  Result<std::string> r = Renderer().RenderHTML("<p>x</p>", 576, 0, false);
  ASSERT_TRUE(r.ok()) << r.error().message;
  // One band of the 4 × 3 screenshot: one byte a row, three rows.
  ASSERT_EQ(r->size(), 8u + 3u);
  // The length is given because the header holds zero bytes, at which a plain C string would end.
  EXPECT_EQ(r->substr(0, 8), std::string("\x1D\x76\x30\x00\x01\x00\x03\x00", 8));
  EXPECT_TRUE(TmpLeftovers().empty());
}

TEST_F(RenderTest, ScreenshotThatIsNoPictureGivesTheDecodersError) {
  FakeBrowser("echo 'esto no es un PNG' > \"$png\"\n");
  Result<std::string> r = Renderer().RenderHTML("<p>x</p>", 576, 0, false);
  ASSERT_FALSE(r.ok());
  // echo ends its text with a newline, so the decoder is given the same bytes here. Asking it for
  // the message avoids tying the test to its wording.
  EXPECT_EQ(r.error().message, escpos::DecodeImage(*images_, "esto no es un PNG\n").error().message);
  EXPECT_TRUE(TmpLeftovers().empty());
}

// In the first case both output streams are joined and trimmed only at the two ends, so the inner
// newline stays. Status 137 is 128 + 9, the signal number. The missing screenshot is matched by
// its start because the file name changes on each run.
TEST_F(RenderTest, Failures) {
  struct Case {
    const char* name;
    std::string body;
    std::int64_t dots;
    std::string want;  // the whole message, or its start when ending in "..."
  } cases[] = {
      {"exit status and trimmed output", "echo ' no pude dibujar'\necho 'segunda línea  ' >&2\nexit 3\n", 576,
       "error dibujando HTML: exit status 3 no pude dibujar\nsegunda línea"},
      {"killed by a signal", "kill -9 $$\n", 576, "error dibujando HTML: exit status 137 "},
      {"success without a screenshot", "exit 0\n", 576,
       "el navegador no generó la imagen: open " + TmpDir() + "/..."},
      {"too wide", "touch '" + dir_.path() + "/ran'\n", escpos::kMaxWidthDots + 1,
       "widthDots: 4097 supera el máximo de 4096 puntos"},
      {"no width", "touch '" + dir_.path() + "/ran'\n", 0, "widthDots: 0 no es un ancho válido"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBrowser(c.body);
    Result<std::string> r = Renderer().Screenshot("<p>x</p>", c.dots, 0);
    ASSERT_FALSE(r.ok());
    // The size test comes first: for a shorter text, size() - 3 would wrap round to a huge
    // position and compare would throw.
    if (c.want.size() > 3 && c.want.compare(c.want.size() - 3, 3, "...") == 0) {
      EXPECT_EQ(r.error().message.rfind(c.want.substr(0, c.want.size() - 3), 0), 0u) << r.error().message;
    } else {
      EXPECT_EQ(r.error().message, c.want);
    }
    EXPECT_TRUE(TmpLeftovers().empty());
  }
  EXPECT_FALSE(dir_.Exists("ran"));  // a bad width never starts the browser
}

// The path exists, so the search for a browser succeeds and the failure comes at the start of the
// process, after the page was written. That page must still be removed.
TEST_F(RenderTest, BrowserThatCannotStart) {
  cfg_.BrowserPath = dir_.Write("not-a-program.exe", "MZ");  // exists, not executable
  Result<std::string> r = Renderer().Screenshot("<p>x</p>", 576, 0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message.rfind("error dibujando HTML: no se pudo ejecutar " + cfg_.BrowserPath, 0), 0u)
      << r.error().message;
  EXPECT_TRUE(TmpLeftovers().empty());
}

TEST_F(RenderTest, PageThatCannotBeWritten) {
  FakeBrowser("touch '" + dir_.path() + "/ran'\n");
  // A plain file in the folder's place makes opening the page fail, and the browser must then not
  // be started.
  dir_.Write("data/tmp", "a file where the folder should be");
  Result<std::string> r = Renderer().Screenshot("<p>x</p>", 576, 0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message.rfind("open " + TmpDir() + "/", 0), 0u) << r.error().message;
  EXPECT_NE(r.error().message.find("Not a directory"), std::string::npos) << r.error().message;
  EXPECT_FALSE(dir_.Exists("ran"));
}

}  // namespace
}  // namespace corvane::html
