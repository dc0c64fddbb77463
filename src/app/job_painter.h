// The painter of previews: the receipt drawing where the build has it.
#pragma once

#include <memory>

#include "server/preview_method.h"

namespace corvane::app {

// Draws with the system's DejaVu Sans Mono, opened at the first preview; a
// build without the receipt drawing answers every preview with an error.
std::unique_ptr<server::JobPainter> MakeJobPainter();

}  // namespace corvane::app
