// The files that keep a job across restarts, in the queue folder.
//
// <id>.json, the job file: compact JSON, members id, target, name, data
// (Base64), attempts, created, next_try, last_error, state, in that order: a
// whole job, as any agent reads it. It is written once, when the job is first
// stored, and the state written is always "queued": a job being sent is
// stored as it was before the attempt began.
//
// <id>.progress, the progress file: compact JSON of attempts, next_try and
// last_error, written at each later change of those instead of the whole job
// (a few hundred bytes, not the data); its values stand over the job file's.
// Job files that older agents rewrote at every change have none.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "queue/job.h"
#include "util/result.h"

namespace corvane::queue {

inline constexpr std::string_view kJobFileSuffix = ".json";
inline constexpr std::string_view kProgressFileSuffix = ".progress";

// What identifies a job file's bytes without holding them: how many there
// are and a hash of their Base64 text. Bytes read back with the check taken
// when the file was written or loaded are the bytes stored.
struct DataCheck {
  std::size_t size = 0;
  std::size_t hash = 0;

  friend bool operator==(const DataCheck& a, const DataCheck& b) {
    return a.size == b.size && a.hash == b.hash;
  }
};

// The job file of job, with data as its bytes and progress as its changing
// fields; check gets the data's check.
std::string EncodeJobFile(const Job& job, std::string_view data, const JobProgress& progress,
                          DataCheck& check);

// Reads a job file leniently into job's stored fields (job should be fresh).
// The data is checked to be well-formed Base64 but not decoded: check gets
// its check and job.Size the number of its bytes. The stored state is checked
// to be text and otherwise ignored: a job read back is queued whatever its
// file says.
Status DecodeJobFile(std::string_view text, Job& job, DataCheck& check);

// The bytes of a job file whose data has the check want; an error when the
// file does not read, or holds other data.
Result<std::string> DecodeJobData(std::string_view text, const DataCheck& want);

// The progress file of progress.
std::string EncodeProgressFile(const JobProgress& progress);

// Reads a progress file leniently over progress; absent or null members leave
// its values, and on an error progress is unchanged.
Status DecodeProgressFile(std::string_view text, JobProgress& progress);

}  // namespace corvane::queue
