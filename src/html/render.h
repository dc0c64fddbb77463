// Drawing HTML into a picture with a headless browser.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "html/browser.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "util/result.h"

namespace corvane::html {

// How long the browser may take before it and everything it started are killed.
inline constexpr std::chrono::milliseconds kBrowserDeadline{25000};

// The widest page drawn, in dots. The browser window and its screenshot grow
// with the width (6000 rows each time), and the screenshot must stay within
// what the picture decoder accepts; the widest receipt printers have 832 dots.
inline constexpr std::int64_t kMaxWidthDots = 4096;

class HtmlRenderer {
 public:
  // The configuration is read on every render (browser_path), without a lock.
  HtmlRenderer(platform::Paths& paths, platform::ProcessRunner& processes, const Config& cfg,
               BrowserSearch search, std::chrono::milliseconds deadline = kBrowserDeadline);

  // The browser's executable, or empty when none is installed.
  std::string FindBrowser() const;

  // Has the browser take a screenshot of markup laid out css_width CSS pixels
  // wide (0 or less: half of width_dots) in a window width_dots wide and 6000
  // tall, and returns the PNG bytes. The page, the screenshot and the browser
  // profile live in tmp of the data folder and are removed on every way out.
  Result<std::string> Screenshot(std::string_view markup, std::int64_t width_dots,
                                 std::int64_t css_width) const;

 private:
  platform::Paths& paths_;
  platform::ProcessRunner& processes_;
  const Config& cfg_;
  BrowserSearch search_;
  std::chrono::milliseconds deadline_;
};

}  // namespace corvane::html
