/*
 * Chooses between two widths and refuses one above the limit.
 */
#include "escpos/print_width.h"

#include <string>

#include "escpos/limits.h"

namespace corvane::escpos {

Result<std::int64_t> PrintWidth(std::int64_t requested, std::int64_t configured) {
  const bool from_request = requested > 0;
  const std::int64_t dots = from_request ? requested : configured;
  // Only the upper end is checked; a configured width below 1 passes through, and NewBuilder turns
  // it into 576.
  if (dots > kMaxWidthDots) {
    return MakeError(std::string(from_request ? "widthDots" : "width_dots") + ": " + std::to_string(dots) +
                     " supera el máximo de " + std::to_string(kMaxWidthDots) + " puntos");
  }
  return dots;
}

}  // namespace corvane::escpos
