// What the browser is given for one HTML print: the page, its URL and the
// command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::html {

// The screenshot is always this tall, whatever the content; the blank bottom is
// cropped afterwards.
inline constexpr int kWindowHeight = 6000;

// The CSS width the markup is laid out for: css_width when above 0, else half
// of width_dots with the remainder dropped.
std::int64_t Divisor(std::int64_t width_dots, std::int64_t css_width);

// The page zoom width_dots / Divisor() in the shortest decimal text that reads
// back as the same double: "2", "1.5", "1.5157894736842106".
std::string ZoomText(std::int64_t width_dots, std::int64_t css_width);

// The page handed to the browser. A fragment is wrapped in a whole document
// with a white background and no margins; markup that already holds "<html"
// (in any letter case) only gets the charset and the zoom put before it.
std::string PageFor(std::string_view markup, std::string_view zoom);

// The browser's command line (program excluded) for one screenshot.
// no_sandbox adds "--no-sandbox" right before the URL: Chromium refuses to
// start as root without it.
std::vector<std::string> BrowserArgs(std::int64_t width_dots, const std::string& profile_dir,
                                     const std::string& screenshot_path, const std::string& url,
                                     bool no_sandbox);

// The command line (program excluded) of a browser kept running between
// screenshots and driven over its DevTools pipe: the same settings as a
// one-shot run, without the page, the window size, the time budget and the
// screenshot, which each job sets for itself; extra comes after the settings.
std::vector<std::string> WarmBrowserArgs(const std::string& profile_dir, bool no_sandbox,
                                         const std::vector<std::string>& extra = {});

}  // namespace corvane::html
