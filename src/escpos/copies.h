// The copies rule shared by the print methods.
#pragma once

#include <cstdint>
#include <string>

#include "util/result.h"

namespace corvane::escpos {

// 2 or more copies repeat the whole stream that many times back to back; 0, 1
// or a negative number leave it once. Fails, building nothing, when copies is
// above kMaxCopies or the result would be larger than kMaxJobBytes.
Result<std::string> Repeat(std::string data, std::int64_t copies);

// The error of a job of size bytes, when that is above kMaxJobBytes.
Status CheckJobSize(std::int64_t size);

}  // namespace corvane::escpos
