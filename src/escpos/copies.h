// The copies rule shared by the print methods.
#pragma once

#include <cstdint>
#include <string>

#include "util/result.h"

namespace corvane::escpos {

// The error of more copies than kMaxCopies; any other number is fine (0, 1 or
// a negative number mean one).
Status CheckCopies(std::int64_t copies);

// 2 or more copies repeat the whole stream that many times back to back; 0, 1
// or a negative number leave it once. Fails, building nothing, as CheckCopies
// does or when the result would be larger than kMaxJobBytes.
Result<std::string> Repeat(std::string data, std::int64_t copies);

// The error of a job of size bytes, when that is above kMaxJobBytes.
Status CheckJobSize(std::int64_t size);

}  // namespace corvane::escpos
