/*
 * Turns JSON into HTML print parameters, and those parameters into the bytes of one print. The
 * width is settled first because both the renderer and the builder are given it; a failed width or
 * render returns before the builder is created.
 */
#include "html/build.h"

#include "escpos/builder.h"
#include "escpos/print_width.h"

namespace corvane::html {

Result<HtmlParams> DecodeHtmlParams(const Json& v) {
  HtmlParams p;
  ObjectDecoder d(v, "htmlParams");
  d.Custom("printer", [&](const Json& m) { return target::ReadTarget(m, p.Printer); });
  d.String("html", p.Html);
  d.Int("widthDots", p.WidthDots);
  d.Int("cssWidth", p.CssWidth);
  d.Bool("dither", p.Dither);
  d.OptionalBool("cut", p.Cut);
  d.Bool("openDrawer", p.OpenDrawer);
  d.Int("copies", p.Copies);
  d.String("job", p.Job);
  // The decoder carries its status through the reads, so one check at the end is enough.
  if (!d.status().ok()) return d.status().error();
  return p;
}

Result<std::string> BuildHTML(const HtmlParams& params, const HtmlRenderer& renderer,
                              std::int64_t configured_width_dots, StepTimes* times) {
  const Result<std::int64_t> width = escpos::PrintWidth(params.WidthDots, configured_width_dots);
  if (!width.ok()) return width.error();
  const std::int64_t dots = width.value();
  // The screenshot is 6000 rows whatever the content: only what is drawn prints.
  Result<std::string> page = renderer.RenderHTML(params.Html, dots, params.CssWidth, params.Dither, times);
  if (!page.ok()) return page.error();

  escpos::Builder b = escpos::NewBuilder(0, dots);
  b.RasterBytes(page.value());
  if (params.OpenDrawer) b.Drawer();
  // An empty Cut counts as true; an explicit false skips both the feed and the cut.
  if (params.Cut.value_or(true)) {
    b.Feed(3);
    b.Cut();
  }
  return std::move(b).TakeBytes();
}

}  // namespace corvane::html
