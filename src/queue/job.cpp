/*
 * Converts jobs to and from their JSON text, and keeps the rules for state names, final states and
 * usable ids. Encoding takes the job's fixed parts from Job and the changing ones from
 * JobProgress; decoding puts both back into one Job. Completion is separate: a one-way latch on
 * which threads wait until another releases it.
 */
#include "queue/job.h"

#include "util/base64.h"

namespace corvane::queue {
namespace {

// Reads an RFC 3339 time member; absent or null leaves out unchanged.
void ReadTime(ObjectDecoder& d, std::string_view key, Time& out) {
  const Json* m = d.Member(key);
  if (m == nullptr) return;
  if (!m->is_string()) {
    return d.Fail(MakeError("json: no se puede leer " + JsonTypeName(*m) + " en el campo Job." +
                            std::string(key) + " de tipo Time"));
  }
  Result<Time> t = Time::ParseRfc3339(m->get_ref<const std::string&>());
  if (!t.ok()) return d.Fail(t.error());
  out = t.value();
}

void ReadBytes(ObjectDecoder& d, std::string_view key, std::string& out) {
  const Json* m = d.Member(key);
  if (m == nullptr) return;
  if (!m->is_string()) {
    return d.Fail(MakeError("json: no se puede leer " + JsonTypeName(*m) + " en el campo Job." +
                            std::string(key) + " de tipo []byte"));
  }
  Result<std::string> bytes = Base64Decode(m->get_ref<const std::string&>());
  if (!bytes.ok()) return d.Fail(bytes.error());
  // Assigned only once decoding has succeeded, so bad Base64 leaves out as it was.
  out = std::move(bytes).value();
}

}  // namespace

void Completion::Release() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (released_) return;
    released_ = true;
  }
  // Notified after the lock is dropped, so woken threads need not wait for it again. Later calls
  // return above without notifying.
  cv_.notify_all();
}

bool Completion::WaitFor(std::chrono::nanoseconds limit) {
  std::unique_lock<std::mutex> lock(mu_);
  // The predicate handles spurious wakeups and a release that came before the wait. False means
  // the limit passed unreleased.
  return cv_.wait_for(lock, limit, [this] { return released_; });
}

std::string_view StateName(JobState state) {
  switch (state) {
    case JobState::kQueued:
      return "queued";
    case JobState::kPrinting:
      return "printing";
    case JobState::kPrinted:
      return "printed";
    case JobState::kFailed:
      return "failed";
    case JobState::kCancelled:
      return "cancelled";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "queued";
}

bool IsFinal(JobState state) {
  return state == JobState::kPrinted || state == JobState::kFailed || state == JobState::kCancelled;
}

Json Job::Summary() const {
  Json s = Json::object();
  s["id"] = ID;
  s["state"] = StateName(State);
  s["attempts"] = Attempts;
  s["error"] = LastError;
  s["printer"] = key.empty() ? target::TargetKey(Target) : key;
  s["name"] = Name;
  s["created"] = Created.Rfc3339();
  return s;
}

// Attempts, next try and last error come from progress; the job's own copies of them are ignored.
std::string EncodeJobFile(const Job& job, const JobProgress& progress) {
  Json j = Json::object();
  j["id"] = job.ID;
  j["target"] = target::TargetToJson(job.Target);
  j["name"] = job.Name;
  // Base64 because print data may hold any byte, while JSON strings must be valid Unicode.
  j["data"] = Base64Encode(job.Data);
  j["attempts"] = progress.Attempts;
  j["created"] = job.Created.Rfc3339();
  j["next_try"] = progress.NextTry.Rfc3339();
  j["last_error"] = progress.LastError;
  // Written as queued whatever job.State says, so text encoded during printing still describes a
  // waiting job.
  j["state"] = StateName(JobState::kQueued);
  return DumpCompact(j);
}

// Fills job member by member and reports the outcome at the end, so a failure can leave it partly
// filled.
Status DecodeJobFile(std::string_view text, Job& job) {
  Result<Json> v = ParseJson(text);
  if (!v.ok()) return v.error();
  ObjectDecoder d(v.value(), "Job");
  d.String("id", job.ID);
  if (const Json* target = d.Member("target")) {
    Status st = target::ReadTarget(*target, job.Target);
    if (!st.ok()) d.Fail(st.error());
  }
  d.String("name", job.Name);
  ReadBytes(d, "data", job.Data);
  d.Int("attempts", job.Attempts);
  ReadTime(d, "created", job.Created);
  ReadTime(d, "next_try", job.NextTry);
  d.String("last_error", job.LastError);
  // Read into a local and dropped: job.State keeps what the caller had.
  std::string stored_state;
  d.String("state", stored_state);
  return d.status();
}

bool IsSafeJobId(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  // The length 3 is needed to include the NUL, where a plain literal would end. "a..b" passes,
  // "../a" fails on its slash.
  return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace corvane::queue
