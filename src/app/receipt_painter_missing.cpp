// Builds without the receipt drawing: previews are refused.
#include "app/job_painter.h"

namespace corvane::app {
namespace {

class NoPainter final : public server::JobPainter {
 public:
  Result<Json> Paint(const std::string&, std::int64_t) override {
    return MakeError("vista previa no disponible en esta compilación");
  }
};

}  // namespace

std::unique_ptr<server::JobPainter> MakeJobPainter(platform::Env&, std::string, std::string) {
  return std::make_unique<NoPainter>();
}

}  // namespace corvane::app
