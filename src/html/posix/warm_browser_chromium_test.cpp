// The warm browser against the real headless Chromium: every receipt of a
// corpus must come out pixel for pixel as a one-shot run draws it, whether the
// browser kept is Chromium itself or its headless shell.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "escpos/decode_image.h"
#include "html/page.h"
#include "html/warm_browser.h"
#include "platform/posix/path_rules.h"
#include "testing/posix/image_encoder.h"
#include "testing/posix/render_fixture.h"
#include "testing/system_env.h"
#include "util/file_url.h"

namespace corvane::html {
namespace {

using std::chrono::milliseconds;

struct Receipt {
  const char* name;
  std::string markup;
};

// A logo: a black frame around a grey square, with a transparent corner.
std::string LogoPng() {
  const int w = 40, h = 24;
  std::vector<std::uint8_t> rgba(w * h * 4, 255);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgba[(y * w + x) * 4];
      const bool frame = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
      p[0] = p[1] = p[2] = frame ? 0 : 128;
      if (x < 6 && y < 6) p[3] = 0;
    }
  }
  return testing::EncodeRgbaPng(w, h, rgba);
}

std::vector<Receipt> Corpus(const std::string& dir) {
  const std::string font = FileUrl(dir + "/font.ttf");
  const std::string logo = FileUrl(dir + "/logo.png");
  return {
      {"plain text", "<p>Cafetería Corvane</p><p>Gracias por su visita · NIF B12345678</p>"},
      {"table",
       "<table style=\"width:100%;border-collapse:collapse\"><tr><td>2</td><td>Café con leche</td>"
       "<td style=\"text-align:right\">3,00 €</td></tr><tr><td>1</td><td>Tostada</td>"
       "<td style=\"text-align:right\">2,50 €</td></tr></table><hr><b>TOTAL 5,50 €</b>"},
      {"web font from a file", "<style>@font-face{font-family:R;src:url('" + font +
                                   "')}p{font:20px R}</style><p>Recibo 0042 ÁÉÍ</p>"},
      {"logo picture",
       "<img src=\"" + logo + "\" style=\"display:block;margin:auto;width:120px\"><p>Tienda</p>"},
      {"inline svg",
       "<svg width=\"200\" height=\"80\"><circle cx=\"40\" cy=\"40\" r=\"30\" fill=\"#333\"/>"
       "<text x=\"80\" y=\"50\" font-size=\"24\">SVG</text></svg>"},
      {"code drawn by a script",
       "<canvas id=c width=84 height=84></canvas><script>var g=document.getElementById('c').getContext('2d');"
       "var s=12345;for(var y=0;y<21;y++)for(var x=0;x<21;x++){s=(s*1103515245+12345)%2147483648;"
       "if((s>>16)&1)g.fillRect(x*4,y*4,4,4);}</script>"},
      {"script finishing after a timer",
       "<p id=t>espere</p><script>setTimeout(function(){document.getElementById('t').textContent="
       "'Pagado con tarjeta';document.body.style.borderTop='20px solid #000'},1500)</script>"},
      {"page taller than the window",
       "<div style=\"height:4000px;background:linear-gradient(#000,#fff)\"></div><p>fin</p>"},
      {"page that never settles",
       "<p id=n>0</p><script>var i=0;setInterval(function(){document.getElementById('n').textContent=++i},"
       "700)</script>"},
      {"whole document", "<HTML><body style=\"margin:8px;background:#eee\"><h1>Factura</h1></body></HTML>"},
      // What paints below the boxes of a short page.
      {"footer fixed to the window's bottom",
       "<p>Ticket</p><div style=\"position:fixed;bottom:0;width:100%;border-top:4px solid #000\">pie</div>"},
      {"text overflowing a short box",
       "<div style=\"height:10px\">uno<br>dos<br>tres<br>cuatro<br>cinco<br>seis<br>siete<br>ocho<br>"
       "nueve<br>diez<br>once<br>doce<br>trece<br>catorce<br>quince<br>dieciséis<br>diecisiete<br>"
       "dieciocho</div>"},
      {"shadow far under its box", "<p style=\"box-shadow:0 900px 0 #000\">sombra</p>"},
      {"generated content far down",
       "<style>p::after{content:'fin';position:absolute;top:1200px}</style><p>contenido</p>"},
      {"bottom border of a quirks-mode body",
       "<p>x</p><script>document.body.style.borderBottom='6px solid #000'</script>"},
  };
}

// Which browser is kept running: the system's choice (the headless shell
// beside chromium) or chromium itself.
struct Kept {
  const char* name;
  bool shell;
};

class WarmBrowserChromiumTest : public testing::RenderFixture, public ::testing::WithParamInterface<Kept> {
 protected:
  void SetUp() override {
    cfg_.BrowserPath = runner_->FindInPath("chromium");
    if (cfg_.BrowserPath.empty()) GTEST_SKIP() << "chromium is not installed";
    if (GetParam().shell) {
      system_rules_ = platform::MakePosixPathRules(*runner_);
      if (system_rules_->KeptBrowser(cfg_.BrowserPath).program == cfg_.BrowserPath) {
        GTEST_SKIP() << "chromium-headless-shell is not installed";
      }
    }
    dir_.Write("logo.png", LogoPng());
    std::error_code ec;
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
                               dir_.path() + "/font.ttf", ec);
    ASSERT_FALSE(ec) << "the test font is missing: " << ec.message();
  }

  raster::Picture Decode(const Result<std::string>& png) {
    EXPECT_TRUE(png.ok()) << png.error().message;
    if (!png.ok()) return {};
    Result<raster::Picture> p = escpos::DecodeImage(*images_, png.value());
    EXPECT_TRUE(p.ok()) << p.error().message;
    return p.ok() ? p.value() : raster::Picture();
  }

  // The first pixel where the window drawn by a one-shot run (whole) and the
  // one drawn warm (its top; the rows under it opaque white) differ,
  // described; empty when they are the same.
  static std::string FirstDifference(const raster::Picture& whole, const raster::Picture& top) {
    if (whole.Width() != top.Width() || top.Height() > whole.Height()) {
      return "size " + std::to_string(whole.Width()) + "x" + std::to_string(whole.Height()) + " against " +
             std::to_string(top.Width()) + "x" + std::to_string(top.Height());
    }
    static const std::uint16_t kWhite[4] = {65535, 65535, 65535, 65535};
    for (int y = 0; y < whole.Height(); ++y) {
      for (int x = 0; x < whole.Width(); ++x) {
        const std::uint16_t* want = y < top.Height() ? top.At(x, y) : kWhite;
        if (!std::equal(want, want + 4, whole.At(x, y))) {
          return "pixel " + std::to_string(x) + "," + std::to_string(y);
        }
      }
    }
    return {};
  }

  const platform::PathRules& KeptRules() const {
    if (system_rules_) return *system_rules_;
    return rules_;
  }

  std::unique_ptr<platform::PathRules> system_rules_;
};

TEST_P(WarmBrowserChromiumTest, EveryReceiptComesOutAsAOneShotRunDrawsIt) {
  const std::vector<Receipt> corpus = Corpus(dir_.path());
  // One-shot runs: the renderer without a warm browser. Deadlines far above the
  // agent's own, so that a loaded machine slows the test down but does not fail it.
  const milliseconds deadline(180000);
  std::vector<Result<std::string>> one_shot;
  HtmlRenderer cold = Renderer(deadline);
  for (const Receipt& r : corpus) one_shot.push_back(cold.Screenshot(r.markup, 576, 0));

  WarmBrowser warm(testing::SystemEnv(), *runner_, KeptRules(), TmpDir(), milliseconds(60000), *images_);
  HtmlRenderer renderer = Renderer(deadline);
  renderer.UseWarmBrowser(&warm);
  long browser = 0;
  int cut = 0;
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    SCOPED_TRACE(corpus[i].name);
    Result<std::string> png = renderer.Screenshot(corpus[i].markup, 576, 0);
    const raster::Picture a = Decode(one_shot[i]);
    const raster::Picture b = Decode(png);
    EXPECT_EQ(a.Height(), kWindowHeight);
    EXPECT_EQ(FirstDifference(a, b), "");
    cut += b.Height() < kWindowHeight ? 1 : 0;
    // Every receipt was drawn by the one browser kept running.
    if (browser == 0) {
      browser = warm.BrowserId();
      Result<std::string> command =
          testing::SystemEnv().ReadFile("/proc/" + std::to_string(browser) + "/cmdline");
      ASSERT_TRUE(command.ok());
      EXPECT_EQ(command->find("chromium-headless-shell") != std::string::npos, GetParam().shell);
    }
    EXPECT_NE(browser, 0);
    EXPECT_EQ(warm.BrowserId(), browser);
  }
  // Short receipts were taken down to their white margin only, and the tall
  // ones and those on a grey background whole.
  EXPECT_GE(cut, 7);
  EXPECT_LT(cut, static_cast<int>(corpus.size()));
}

INSTANTIATE_TEST_SUITE_P(Browsers, WarmBrowserChromiumTest,
                         ::testing::Values(Kept{"headless_shell", true}, Kept{"chromium", false}),
                         [](const ::testing::TestParamInfo<Kept>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace corvane::html
