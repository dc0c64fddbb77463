// Drawing HTML into a picture with a headless browser.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "html/browser.h"
#include "html/step_times.h"
#include "html/warm_browser.h"
#include "platform/env.h"
#include "platform/image_decoder.h"
#include "platform/path_rules.h"
#include "platform/process.h"
#include "raster/raster_format.h"
#include "util/result.h"

namespace corvane::html {

// How long the browser may take before it and everything it started are killed.
inline constexpr std::chrono::milliseconds kBrowserDeadline{25000};
// The part of the deadline kept for a one-shot run when the warm browser fails.
inline constexpr std::chrono::milliseconds kOneShotReserve{12000};

// The folder for the files of HTML prints (pages, screenshots, browser
// profiles): tmp in the data folder.
std::string RenderFolder(const std::string& data_dir);

class HtmlRenderer {
 public:
  // The configuration is read on every render (browser_path), without a lock.
  // images decodes the screenshots.
  // rules give the browser's locations and the page's URL; they must outlive
  // the renderer.
  // The renders' files live in folder (see RenderFolder), reached through
  // env.
  HtmlRenderer(platform::Env& env, std::string folder, platform::ProcessRunner& processes,
               platform::ImageDecoder& images, const config::Config& cfg, const platform::PathRules& rules,
               std::chrono::milliseconds deadline = kBrowserDeadline);

  // Screenshots are taken by warm (when not null, and it must outlive the
  // renderer) and by a one-shot browser run only when warm fails for a reason of
  // its own (not of the page) within its share of the deadline.
  void UseWarmBrowser(WarmBrowser* warm);

  // Removes whatever renders of an earlier run left in the folder: an agent killed mid-render leaves its
  // page, screenshot and browser profile behind. Call at start-up, before any render.
  void RemoveLeftovers() const;

  // The browser's executable, or empty when none is installed.
  std::string FindBrowser() const;

  // Has the browser take a screenshot of markup laid out css_width CSS pixels
  // wide (0 or less: half of width_dots) in a window width_dots wide and 6000
  // tall, and returns the PNG bytes: the whole window, or (from the warm
  // browser) its top, every row below which is opaque white. The page, the
  // screenshot and the browser profile live in the folder and are
  // removed on every way out.
  // Widths outside 1..escpos::kMaxWidthDots are refused before anything runs:
  // the window, and the screenshot, grow with them.
  Result<std::string> Screenshot(std::string_view markup, std::int64_t width_dots,
                                 std::int64_t css_width) const;

  // The screenshot as GS v 0 raster bands at most width_dots wide (never wider
  // than itself), its blank bottom cropped (raster::TrimBottom), by threshold
  // or dither; decoded a few rows at a time. Fails with the decoder's error.
  // times, when not null, gets a mark at the end of each step.
  Result<std::string> RenderHTML(std::string_view markup, std::int64_t width_dots, std::int64_t css_width,
                                 bool dither, StepTimes* times = nullptr) const;

  // Held by a print from its request to its reply (see OpenSpareNow); holds
  // nothing without a warm browser.
  WarmBrowser::Hold HoldForPrint() const;

 private:
  // Screenshot; with format, *raster_bytes gets the screenshot's raster bytes
  // in it when the warm browser made them while checking the screenshot.
  Result<std::string> TakeScreenshot(std::string_view markup, std::int64_t width_dots, std::int64_t css_width,
                                     const raster::RasterFormat* format,
                                     std::optional<std::string>* raster_bytes, StepTimes* times) const;

  // One browser run with the page file, taking the screenshot into its file.
  Result<std::string> OneShot(const std::string& browser, const std::string& page, const std::string& profile,
                              const std::string& screenshot, std::int64_t width_dots,
                              std::chrono::milliseconds deadline) const;

  platform::Env& env_;
  const std::string folder_;
  platform::ProcessRunner& processes_;
  platform::ImageDecoder& images_;
  const config::Config& cfg_;
  const platform::PathRules& rules_;
  std::chrono::milliseconds deadline_;
  WarmBrowser* warm_ = nullptr;
};

}  // namespace corvane::html
