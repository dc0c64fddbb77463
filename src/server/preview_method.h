// The method that shows what a print would put on paper, without printing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "html/render.h"
#include "platform/env.h"
#include "platform/image_decoder.h"
#include "server/heavy_work.h"
#include "server/method_table.h"

namespace corvane::server {

// Draws a finished job as the paper shows it.
class JobPainter {
 public:
  virtual ~JobPainter() = default;
  // {"png": Base64 PNG, "width", "height", "widthDots", "notes": [...]} for
  // job read at paper_dots, or why it cannot be drawn. Called from several
  // threads at once.
  virtual Result<Json> Paint(const std::string& job, std::int64_t paper_dots) = 0;
};

// What the preview methods reach; each must outlive the table.
struct PreviewReach {
  const config::Config& cfg;
  platform::ImageDecoder& images;
  platform::Env& files;
  const html::HtmlRenderer& html;
  HeavyWork& work;
  JobPainter& painter;
};

// Adds "preview" to table.
void AddPreviewMethod(MethodTable& table, const PreviewReach& reach);

// preview: {"call": "ticket" | "print" | "html" | "openDrawer", "params":
// that method's params}. The job the call would queue, copies included, is
// built by the method itself and painted at the paper width it was built for
// (params' widthDots, else the configured one), in a slot of work; nothing is
// queued. Errors: unreadable params, an unknown call, the call's own errors,
// no slot in time, the painter's.
Result<Json> PreviewMethod(std::string_view params, const PreviewReach& reach);

}  // namespace corvane::server
