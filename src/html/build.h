// HTML print jobs: their parameters and their byte stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "html/render.h"
#include "target/print_target.h"
#include "util/json.h"

namespace corvane::html {

// The parameters of an HTML print; numbers that are not above 0 mean "the default".
struct HtmlParams {
  target::PrintTarget Printer;  // printer
  std::string Html;             // html: a fragment or a whole document
  std::int64_t WidthDots = 0;   // widthDots; else the configured width
  std::int64_t CssWidth = 0;    // cssWidth; else half of the width in dots
  bool Dither = false;          // dither: error diffusion instead of the threshold
  std::optional<bool> Cut;      // cut: absent or null cuts, false does not
  bool OpenDrawer = false;      // openDrawer: pulse the drawer after the picture
  std::int64_t Copies = 0;      // copies
  std::string Job;              // job: the job's name
};

// Reads HTML print parameters leniently; the error is the JSON reader's.
Result<HtmlParams> DecodeHtmlParams(const Json& v);

// The whole job: initialisation, the rendered page without its blank bottom as
// wide as the printer, the drawer pulse when asked for, then feed and cut unless
// cut is false. configured_width_dots stands in for a widthDots that is not
// above 0. Fails with the render's error. times, when not null, gets a mark
// at the end of each step.
Result<std::string> BuildHTML(const HtmlParams& params, const HtmlRenderer& renderer,
                              std::int64_t configured_width_dots, StepTimes* times = nullptr);

}  // namespace corvane::html
