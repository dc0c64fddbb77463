/*
 * Bounds the copies and the size of a print job, and builds the repeated stream only after both
 * checks pass.
 */
#include "escpos/copies.h"

#include "escpos/limits.h"

namespace corvane::escpos {

Status CheckJobSize(std::int64_t size) {
  if (size > kMaxJobBytes) {
    return MakeError("el trabajo ocuparía " + std::to_string(size) + " bytes; el máximo es " +
                     std::to_string(kMaxJobBytes) + " (32 MiB)");
  }
  return Status::Ok();
}

Status CheckCopies(std::int64_t copies) {
  if (copies > kMaxCopies) {
    return MakeError("copies: " + std::to_string(copies) + " supera el máximo de " +
                     std::to_string(kMaxCopies) + " copias");
  }
  return Status::Ok();
}

Result<std::string> Repeat(std::string data, std::int64_t copies) {
  if (Status s = CheckCopies(copies); !s.ok()) return s.error();
  const std::int64_t n = copies >= 2 ? copies : 1;
  // The copies check has to come first: a count such as INT64_MAX would overflow this product. A
  // single copy is measured too.
  if (Status s = CheckJobSize(static_cast<std::int64_t>(data.size()) * n); !s.ok()) return s.error();
  if (n == 1) return data;
  std::string out;
  // Safe to reserve, as the total is already known to be within kMaxJobBytes.
  out.reserve(data.size() * static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) out += data;
  return out;
}

}  // namespace corvane::escpos
