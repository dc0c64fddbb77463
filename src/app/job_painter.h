// The painter of previews: the receipt drawing where the build has it.
#pragma once

#include <memory>

#include "server/preview_method.h"

namespace corvane::app {

// Draws with these regular and bold font files, read through files at the
// first preview; a build without the receipt drawing answers every preview
// with an error. files must outlive the painter.
std::unique_ptr<server::JobPainter> MakeJobPainter(platform::Env& files, std::string regular_font,
                                                   std::string bold_font);

}  // namespace corvane::app
