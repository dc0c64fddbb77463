/*
 * Turns markup into a PNG or into printer raster bytes by way of a page file that a browser loads.
 * Screenshot and RenderHTML share TakeScreenshot, which checks the width, finds the browser,
 * writes the page and tries the warm browser first when one is set. If that fails for a reason not
 * tied to the page, OneShot starts a separate browser process with whatever time is left of the
 * same deadline. RenderHTML decodes the PNG itself only when the warm browser has not already
 * handed back raster bytes. The files of a render are tied to a scope, so early returns remove
 * them too.
 */
#include "html/render.h"

#include <algorithm>
#include <utility>

#include "escpos/limits.h"
#include "escpos/picture_raster_bytes.h"
#include "html/page.h"
#include "platform/nonce.h"

namespace corvane::html {
namespace {

// The three files of one render; all of them are removed when it ends, however
// it ends. Errors in removing are ignored: a leftover is harmless.
class RenderFiles {
 public:
  // Only the folder is made here; the caller writes the page, and a failure of that write ends the
  // render.
  RenderFiles(platform::Env& env, const std::string& folder, const std::string& name)
      : env_(env),
        page(platform::JoinPath(folder, name + ".html")),
        screenshot(platform::JoinPath(folder, name + ".png")),
        profile(platform::JoinPath(folder, name + "-profile")) {
    env_.MakeFolders(folder);
  }
  // The screenshot and profile paths are handed only to a one-shot run, so after a warm screenshot
  // they may name nothing.
  ~RenderFiles() {
    env_.RemoveTree(page);
    env_.RemoveTree(screenshot);
    env_.RemoveTree(profile);
  }
  // A copy would remove the same three paths when it went away, while the original render still
  // needed them.
  RenderFiles(const RenderFiles&) = delete;
  RenderFiles& operator=(const RenderFiles&) = delete;

  platform::Env& env_;
  const std::string page;
  const std::string screenshot;
  const std::string profile;
};

std::string TrimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const std::size_t first = s.find_first_not_of(kSpace);
  // Blank or empty input ends here; without this, substr would get npos as its start and throw.
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(kSpace) - first + 1));
}

std::string DeadlineText(std::chrono::milliseconds d) {
  // Whole seconds are shown as seconds: 25000 gives "25 s", while 1500 gives "1500 ms".
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

// Why a finished run counts as failed, or empty when it does not.
std::string RunFailure(const platform::ProcessOutcome& out, std::chrono::milliseconds deadline) {
  // The timeout is tested first, so a stopped run is reported as such whatever its exit code.
  if (out.timed_out) return "el navegador no terminó en " + DeadlineText(deadline) + " y se detuvo";
  if (out.exit_code != 0) return "exit status " + std::to_string(out.exit_code);
  return {};
}

}  // namespace

std::string RenderFolder(const std::string& data_dir) { return platform::JoinPath(data_dir, "tmp"); }

HtmlRenderer::HtmlRenderer(platform::Env& env, std::string folder, platform::ProcessRunner& processes,
                           platform::ImageDecoder& images, const config::Config& cfg,
                           const platform::PathRules& rules, std::chrono::milliseconds deadline)
    : env_(env),
      folder_(std::move(folder)),
      processes_(processes),
      images_(images),
      cfg_(cfg),
      rules_(rules),
      deadline_(deadline) {}

void HtmlRenderer::UseWarmBrowser(WarmBrowser* warm) { warm_ = warm; }

void HtmlRenderer::RemoveLeftovers() const {
  // Names are not filtered, so files of a render in progress would go as well.
  for (const std::string& name : env_.ListFolder(folder_)) env_.RemoveTree(platform::JoinPath(folder_, name));
}

std::string HtmlRenderer::FindBrowser() const { return html::FindBrowser(env_, cfg_.BrowserPath, rules_); }

Result<std::string> HtmlRenderer::Screenshot(std::string_view markup, std::int64_t width_dots,
                                             std::int64_t css_width) const {
  return TakeScreenshot(markup, width_dots, css_width, nullptr, nullptr, nullptr);
}

Result<std::string> HtmlRenderer::TakeScreenshot(std::string_view markup, std::int64_t width_dots,
                                                 std::int64_t css_width, const raster::RasterFormat* format,
                                                 std::optional<std::string>* raster_bytes,
                                                 StepTimes* times) const {
  if (width_dots > escpos::kMaxWidthDots) {
    return MakeError("widthDots: " + std::to_string(width_dots) + " supera el máximo de " +
                     std::to_string(escpos::kMaxWidthDots) + " puntos");
  }
  if (width_dots < 1) return MakeError("widthDots: " + std::to_string(width_dots) + " no es un ancho válido");
  const std::string browser = FindBrowser();
  if (browser.empty()) return MakeError("no se encontró Microsoft Edge ni Chrome para dibujar el HTML");

  // The nonce gives each render names of its own in the shared folder. The object must live until
  // the function returns, because the browser reads the page from it.
  RenderFiles files(env_, folder_, platform::NewNonce(env_).substr(0, 10));
  Status written = env_.WriteFile(files.page, PageFor(markup, ZoomText(width_dots, css_width)), 0644);
  if (!written.ok()) return written.error();
  if (times != nullptr) times->Mark("page written");

  // Taken once, before either attempt, so that both draw on one deadline.
  const auto started = std::chrono::steady_clock::now();
  if (warm_ != nullptr) {
    // A warm browser that fails leaves the one-shot run enough of the deadline.
    const auto warm_part = deadline_ - std::min(kOneShotReserve, deadline_ / 2);
    // With the default 25000 ms, min(12000, 12500) is held back and the warm browser gets 13000.
    // With 20000 ms, half is the smaller, so each side gets 10000.
    WarmShot shot = warm_->Screenshot(browser, rules_.FileUrl(files.page), width_dots, started + warm_part,
                                      format, times);
    if (shot.failure == WarmFailure::kNone) {
      if (raster_bytes != nullptr) *raster_bytes = std::move(shot.raster_bytes);
      return std::move(shot.png);
    }
    // A failure of the page ends the render here; other failures fall through to the one-shot run.
    if (shot.failure == WarmFailure::kPage)
      return MakeError("error dibujando HTML: " + shot.png.error().message);
  }
  // If the warm browser gives up after 13000 ms of 25000, 12000 remain. An overrun makes this zero
  // or negative, hence the floor of 1 ms below.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline_ - (std::chrono::steady_clock::now() - started));
  Result<std::string> png = OneShot(browser, files.page, files.profile, files.screenshot, width_dots,
                                    std::max(left, std::chrono::milliseconds(1)));
  if (times != nullptr) times->Mark("one-shot run");
  return png;
}

Result<std::string> HtmlRenderer::OneShot(const std::string& browser, const std::string& page,
                                          const std::string& profile, const std::string& screenshot,
                                          std::int64_t width_dots, std::chrono::milliseconds deadline) const {
  // The markup only ever reaches the browser inside the page file; the command
  // line holds nothing but our own paths and numbers.
  const std::vector<std::string> args =
      BrowserArgs(width_dots, profile, screenshot, rules_.FileUrl(page), processes_.RunningAsRoot());
  Result<platform::ProcessOutcome> run = processes_.Run(browser, args, deadline);
  std::string failure;
  std::string output;
  if (!run.ok()) {
    // The run itself could not be carried out, so there is no browser output to add to the
    // message.
    failure = run.error().message;
  } else {
    failure = RunFailure(run.value(), deadline_);
    output = std::move(run.value().output);
  }
  if (!failure.empty()) {
    // Some browser builds exit with an error after writing a good screenshot.
    if (!env_.Exists(screenshot)) {
      return MakeError("error dibujando HTML: " + failure + " " + TrimSpace(output));
    }
  }

  // A run that exits with 0 but leaves no screenshot is reported here, as a read error.
  Result<std::string> png = env_.ReadFile(screenshot);
  if (!png.ok()) return Wrap("el navegador no generó la imagen: ", png.error());
  return png;
}

Result<std::string> HtmlRenderer::RenderHTML(std::string_view markup, std::int64_t width_dots,
                                             std::int64_t css_width, bool dither, StepTimes* times) const {
  // The same format serves the warm browser and the decoding below, so the raster settings do not
  // depend on which one took the screenshot.
  const raster::RasterFormat format{width_dots, dither, true};
  std::optional<std::string> raster_bytes;
  Result<std::string> png = TakeScreenshot(markup, width_dots, css_width, &format, &raster_bytes, times);
  if (!png.ok()) return png.error();
  // The warm browser's screenshot is decoded once, while its white rows are checked.
  if (raster_bytes) return std::move(*raster_bytes);
  // The budget is made anew for each call, so one print's pixels do not count against another's.
  escpos::PixelBudget one_picture(escpos::kMaxPicturePixels);
  Result<std::string> raster = escpos::PictureRasterBytes(images_, png.value(), one_picture, format);
  if (times != nullptr) times->Mark("raster");
  return raster;
}

WarmBrowser::Hold HtmlRenderer::HoldForPrint() const {
  // Without a warm browser the caller gets an empty hold and needs no check of its own.
  return warm_ != nullptr ? warm_->HoldForPrint() : WarmBrowser::Hold();
}

}  // namespace corvane::html
