// The bounds on the queue's live jobs, and the error of a job beyond them.
#pragma once

#include <cstddef>
#include <string>

#include "util/result.h"

namespace corvane::queue {

// Whether a job of size bytes fits beside `jobs` live jobs holding `bytes` in
// all, within max_jobs jobs and max_bytes bytes; when not, the error for the
// page, naming the bound and that the queue must empty first.
Status RoomFor(std::size_t max_jobs, std::size_t max_bytes, std::size_t jobs, std::size_t bytes,
               std::size_t size);

// A size for people: "256 MiB", "1,5 MiB", "12 KiB", "40 bytes".
std::string SizeText(std::size_t bytes);

}  // namespace corvane::queue
