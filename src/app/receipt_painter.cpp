/*
 * Paints print previews as PNG images inside a JSON answer. The fonts are read and the drawer is
 * opened at the first Paint, then shared by later calls; a mutex lets one call at a time open or
 * draw, while the PNG encoding and the JSON run outside it.
 */
#include <mutex>

#include "app/job_painter.h"
#include "receipt/job_picture.h"
#include "receipt/png_encoder.h"
#include "util/base64.h"

namespace corvane::app {
namespace {

class ReceiptPainter final : public server::JobPainter {
 public:
  ReceiptPainter(platform::Env& files, std::string regular, std::string bold)
      : files_(files), regular_(std::move(regular)), bold_(std::move(bold)) {}

  Result<Json> Paint(const std::string& job, std::int64_t paper_dots) override {
    // Lives outside the locked block, so the picture is still there once the lock is released.
    receipt::JobPicture drawn;
    {
      // One drawer, its glyphs kept from preview to preview.
      std::lock_guard<std::mutex> lock(mu_);
      // Every failure returns before drawer_ is set, so the next preview reads the fonts again.
      if (!drawer_) {
        Result<std::string> regular = files_.ReadFile(regular_);
        if (!regular.ok()) return Wrap("vista previa no disponible: ", regular.error());
        Result<std::string> bold = files_.ReadFile(bold_);
        if (!bold.ok()) return Wrap("vista previa no disponible: ", bold.error());
        auto opened = receipt::NewReceiptDrawerOf(std::move(regular).value(), std::move(bold).value());
        if (!opened.ok()) return Wrap("vista previa no disponible: ", opened.error());
        drawer_ = std::move(opened).value();
      }
      drawn = receipt::DrawJob(*drawer_, job, static_cast<int>(paper_dots));
    }
    Result<std::string> png = receipt::EncodePng(drawn.picture);
    if (!png.ok()) return png.error();
    Json out = Json::object();
    out["png"] = Base64Encode(png.value());
    out["width"] = drawn.picture.width;
    out["height"] = drawn.picture.height;
    // The paper width as asked for; width and height are the drawn picture's own size.
    out["widthDots"] = paper_dots;
    out["notes"] = drawn.notes;
    return out;
  }

 private:
  platform::Env& files_;
  const std::string regular_, bold_;
  std::mutex mu_;
  std::unique_ptr<receipt::ReceiptDrawer> drawer_;
};

}  // namespace

std::unique_ptr<server::JobPainter> MakeJobPainter(platform::Env& files, std::string regular_font,
                                                   std::string bold_font) {
  return std::make_unique<ReceiptPainter>(files, std::move(regular_font), std::move(bold_font));
}

}  // namespace corvane::app
