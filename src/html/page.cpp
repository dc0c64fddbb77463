#include "html/page.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace corvane::html {
namespace {

bool ContainsHtmlTag(std::string_view markup) {
  static constexpr std::string_view kTag = "<html";
  for (std::size_t i = 0; i + kTag.size() <= markup.size(); ++i) {
    std::size_t k = 0;
    while (k < kTag.size()) {
      char c = markup[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != kTag[k]) break;
      ++k;
    }
    if (k == kTag.size()) return true;
  }
  return false;
}

std::string ToChars(double v, std::chars_format fmt) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, fmt);
  return std::string(buf, r.ptr);
}

}  // namespace

std::int64_t Divisor(std::int64_t width_dots, std::int64_t css_width) {
  return css_width > 0 ? css_width : width_dots / 2;
}

std::string ZoomText(std::int64_t width_dots, std::int64_t css_width) {
  const double zoom = static_cast<double>(width_dots) / static_cast<double>(Divisor(width_dots, css_width));
  // A one-dot width has no CSS width to divide by; the browser ignores the value.
  if (!std::isfinite(zoom)) return zoom > 0 ? "+Inf" : "NaN";
  // Shortest round-trip digits, written with an exponent only for very small or
  // very large values, as %g does.
  const std::string sci = ToChars(zoom, std::chars_format::scientific);
  const int exponent = std::atoi(sci.c_str() + sci.find('e') + 1);
  if (exponent < -4 || exponent >= 21) return sci;
  return ToChars(zoom, std::chars_format::fixed);
}

std::string PageFor(std::string_view markup, std::string_view zoom) {
  std::string zoom_style = "<style>html{zoom:";
  zoom_style.append(zoom).append("}</style>");
  std::string page;
  page.reserve(markup.size() + 200);
  if (!ContainsHtmlTag(markup)) {
    page.append("<html><head><meta charset=\"utf-8\">")
        .append(zoom_style)
        .append("<style>html,body{margin:0;padding:0;background:#fff}</style></head><body>")
        .append(markup)
        .append("</body></html>");
  } else {
    page.append("<meta charset=\"utf-8\">").append(zoom_style).append(markup);
  }
  return page;
}

namespace {

// What every browser run is started with, one-shot or kept warm.
std::vector<std::string> CommonArgs() {
  return {"--headless=new", "--disable-gpu",        "--hide-scrollbars",
          "--no-first-run", "--disable-extensions", "--force-device-scale-factor=1"};
}

}  // namespace

std::vector<std::string> BrowserArgs(std::int64_t width_dots, const std::string& profile_dir,
                                     const std::string& screenshot_path, const std::string& url,
                                     bool no_sandbox) {
  std::vector<std::string> args = CommonArgs();
  args.insert(args.end(),
              {
                  "--window-size=" + std::to_string(width_dots) + "," + std::to_string(kWindowHeight),
                  "--virtual-time-budget=3000",
                  "--user-data-dir=" + profile_dir,
                  "--screenshot=" + screenshot_path,
              });
  if (no_sandbox) args.push_back("--no-sandbox");
  args.push_back(url);
  return args;
}

std::vector<std::string> WarmBrowserArgs(const std::string& profile_dir, bool no_sandbox,
                                         const std::vector<std::string>& extra) {
  std::vector<std::string> args = CommonArgs();
  args.push_back("--remote-debugging-pipe");
  // Every print opens a window in a context of its own. Without these, each
  // window also starts a renderer for its address bar's popup, and the browser
  // keeps a spare renderer for the newest context: two more processes started
  // per print, more CPU than the print itself. Nothing a page draws changes.
  args.push_back("--disable-features=SpareRendererForSitePerProcess,WebUIOmniboxPopup,WebUIOmniboxAimPopup");
  args.push_back("--user-data-dir=" + profile_dir);
  if (no_sandbox) args.push_back("--no-sandbox");
  args.insert(args.end(), extra.begin(), extra.end());
  // No page: each job opens its own in a context of its own.
  args.push_back("about:blank");
  return args;
}

}  // namespace corvane::html
