#include "queue/queue.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/nonce.h"
#include "queue/limits.h"

namespace corvane::queue {
namespace {

constexpr std::size_t kHistoryLimit = 50;
constexpr char kDefaultJobName[] = "Corvane ticket";

// What a new job's answer says when it queues behind n jobs of its printer,
// one of which waits for a retry.
std::string WaitingBehindText(std::size_t n) {
  return "en espera detrás de " + std::to_string(n) + " trabajo(s) anterior(es)";
}

// Retry delays are capped at a century so that next_try stays a time the job
// file can hold; nobody waits that long for a receipt anyway.
constexpr std::int64_t kMaxRetrySeconds = 100LL * 365 * 24 * 3600;

Time RetryTime(const Time& now, std::int64_t seconds) {
  return now.Add(std::chrono::seconds(std::clamp<std::int64_t>(seconds, 0, kMaxRetrySeconds)));
}

// Whether a job made at created is past the age limit at now; an age equal to
// the limit is not past it.
bool TooOld(const Time& created, const Time& now, std::int64_t max_age_hours) {
  constexpr std::int64_t kMaxHours = std::chrono::nanoseconds::max().count() / 3'600'000'000'000LL;
  if (max_age_hours > kMaxHours) return now.Since(created) == std::chrono::nanoseconds::max();
  return now.Since(created) > std::chrono::hours(max_age_hours);
}

// Order of service within one printer: creation time, then submission order.
bool Earlier(const Job& a, const Job& b) {
  if (a.Created < b.Created) return true;
  if (b.Created < a.Created) return false;
  return a.seq < b.seq;
}

Json JobEvent(const Job& job) {
  Json e = Json::object();
  e["event"] = "job";
  e["id"] = job.ID;
  e["state"] = StateName(job.State);
  e["error"] = job.LastError;
  e["attempts"] = job.Attempts;
  e["printer"] = job.key;
  return e;
}

}  // namespace

Queue::Queue(platform::Env& env, std::string dir, const config::Config& cfg, printer::Printers& printers,
             QueueOptions options)
    : env_(env),
      cfg_(cfg),
      printers_(printers),
      clock_(options.clock != nullptr ? *options.clock : SystemClock()),
      store_(std::move(dir), env, options.log),
      tick_(options.tick),
      submit_wait_(std::max(options.submit_wait, std::chrono::milliseconds(0))),
      first_write_after_(std::clamp(options.first_write_after, std::chrono::milliseconds(0), submit_wait_)),
      max_jobs_(options.max_jobs),
      max_bytes_(options.max_bytes) {}

Queue::~Queue() {
  stopping_ = true;
  scheduler_.Stop();
  std::unique_lock<std::mutex> lock(mu_);
  idle_.wait(lock, [this] { return workers_ == 0; });
}

void Queue::Load() {
  for (std::shared_ptr<Job>& job : store_.Load()) {
    job->State = JobState::kQueued;
    job->key = target::TargetKey(job->Target);
    job->done.Release();  // nobody waits for a reloaded job
    std::lock_guard<std::mutex> lock(mu_);
    job->seq = next_seq_++;
    live_bytes_ += job->Size;
    jobs_[job->ID] = std::move(job);
  }
}

void Queue::Start() {
  scheduler_.Start(tick_, [this] { Schedule(); });
}

void Queue::Wake() { scheduler_.Wake(); }

void Queue::Schedule() {
  const Time now = clock_.Now();
  std::vector<std::shared_ptr<Job>> starts;
  {
    std::lock_guard<std::mutex> lock(mu_);
    starts = TakeDueLocked(std::nullopt, now);
    workers_ += static_cast<int>(starts.size());
  }
  for (const auto& job : starts) StartWorker(job);
}

std::vector<std::shared_ptr<Job>> Queue::TakeDueLocked(std::optional<std::string_view> only_key,
                                                       const Time& now) {
  std::unordered_map<std::string_view, const std::shared_ptr<Job>*> oldest;
  for (const auto& [id, job] : jobs_) {
    if (job->State != JobState::kQueued || (only_key && job->key != *only_key)) continue;
    auto [it, fresh] = oldest.try_emplace(job->key, &job);
    if (!fresh && Earlier(*job, **it->second)) it->second = &job;
  }
  std::vector<std::shared_ptr<Job>> taken;
  for (const auto& [key, entry] : oldest) {
    const std::shared_ptr<Job>& job = *entry;
    if (busy_.count(key) != 0 || job->NextTry > now) continue;
    busy_.insert(job->key);
    job->State = JobState::kPrinting;
    taken.push_back(job);
  }
  return taken;
}

void Queue::StartWorker(const std::shared_ptr<Job>& job) {
  try {
    std::thread([this, job] { Deliver(job); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had now: the job waits for the next pass.
    {
      std::lock_guard<std::mutex> lock(mu_);
      job->State = JobState::kQueued;
      busy_.erase(job->key);
    }
    WorkerDone();
  }
}

void Queue::Deliver(std::shared_ptr<Job> job) {
  const std::string key = job->key;
  while (job) {
    Attempt(job);
    job = stopping_ ? nullptr : TakeNext(key);
  }
  Wake();  // the printer is free: let the scheduler see what is due now
  WorkerDone();
}

std::shared_ptr<Job> Queue::TakeNext(const std::string& key) {
  // What a scheduling pass would do for this printer, without the round trip
  // through the scheduler and a new thread.
  const Time now = clock_.Now();
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::shared_ptr<Job>> taken = TakeDueLocked(key, now);
  return taken.empty() ? nullptr : std::move(taken.front());
}

Result<JobBytes> Queue::BytesOf(const std::shared_ptr<Job>& job) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (job->data) return job->data;
  }
  // The bytes leave memory only once the job file holds them.
  return store_.ReadData(*job);
}

void Queue::Attempt(const std::shared_ptr<Job>& job) {
  // An offline printer's attempts read nothing back.
  const printer::Attempt tried = printers_.ProbeAndSend(job->Target, job->Name, [&] { return BytesOf(job); });
  const Status& outcome = tried.outcome;
  const bool unreadable = tried.unreadable;
  const Time now = clock_.Now();
  const std::int64_t retry_seconds = cfg_.RetryEverySeconds;
  const std::int64_t max_age_hours = cfg_.MaxAgeHours;

  Json event;
  std::uint64_t change = 0;
  JobBytes dropped;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++job->Attempts;
    bool finished = true;
    if (outcome.ok()) {
      job->State = JobState::kPrinted;
      job->LastError.clear();
    } else if (!job->store_error.empty()) {
      // Its file could not be written: it cannot wait for another attempt.
      job->State = JobState::kFailed;
      job->LastError = job->store_error;
    } else {
      job->LastError = outcome.message();
      // Bytes that cannot be read back now never will be.
      if (unreadable || TooOld(job->Created, now, max_age_hours)) {
        job->State = JobState::kFailed;
      } else {
        job->State = JobState::kQueued;
        job->NextTry = RetryTime(now, retry_seconds);
        finished = false;
      }
    }
    if (finished) dropped = EndLocked(job);
    busy_.erase(job->key);
    change = ++job->changes;
    event = JobEvent(*job);
  }
  // What the page is told must be what a restart would find.
  const std::optional<Json> ended = SyncFiles(job);
  job->done.Release();
  if (ended) {
    Emit(*ended);
  } else {
    Announce(*job, change, event);
  }
}

void Queue::Announce(const Job& job, std::uint64_t change, const Json& event) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (job.changes != change) return;
  }
  Emit(event);
}

void Queue::Emit(const Json& event) {
  std::shared_ptr<const EventSink> emit;
  {
    std::lock_guard<std::mutex> lock(mu_);
    emit = emit_;
  }
  if (!emit || !*emit) return;
  try {
    (*emit)(event);
  } catch (...) {
    // A sink that fails loses its event; the queue goes on.
  }
}

void Queue::WorkerDone() {
  std::lock_guard<std::mutex> lock(mu_);
  --workers_;
  idle_.notify_all();
}

JobBytes Queue::EndLocked(const std::shared_ptr<Job>& job) {
  auto it = jobs_.find(job->ID);
  if (it != jobs_.end() && it->second == job) {
    jobs_.erase(it);
    live_bytes_ -= job->Size;
  }
  history_.push_back(job->Summary());
  while (history_.size() > kHistoryLimit) history_.pop_front();
  return std::move(job->data);
}

JobStore::Wanted Queue::WantedFiles(const Job& job) {
  std::lock_guard<std::mutex> lock(mu_);
  return {IsFinal(job.State), job.Progress(), job.data};
}

std::optional<Json> Queue::SyncFiles(const std::shared_ptr<Job>& job) {
  std::optional<Json> ended;
  JobBytes dropped;
  auto settle = [this, &job, &ended, &dropped](const JobStore::Outcome& outcome) {
    if (outcome.step != JobStore::Step::kStored) return;
    std::lock_guard<std::mutex> lock(mu_);
    if (outcome.status.ok()) {
      // The file holds the bytes now; attempts read them back.
      dropped = std::move(job->data);
      return;
    }
    if (IsFinal(job->State)) return;
    // Nothing is kept as queued that is not on disk. An attempt under way
    // ends the job itself, printed or failed.
    job->store_error = outcome.status.message();
    if (job->State != JobState::kQueued) return;
    job->State = JobState::kFailed;
    job->LastError = job->store_error;
    dropped = EndLocked(job);
    ++job->changes;
    ended = JobEvent(*job);
  };
  store_.Sync(
      *job, [this, &job] { return WantedFiles(*job); }, settle);
  if (ended) job->done.Release();
  return ended;
}

Result<Json> Queue::Submit(const target::PrintTarget& target, const std::string& name, std::string data) {
  auto job = std::make_shared<Job>();
  job->Target = target;
  job->Name = name.empty() ? kDefaultJobName : name;
  job->Size = data.size();
  job->data = HoldBytes(std::move(data), env_);
  job->Created = clock_.Now();
  job->State = JobState::kQueued;
  job->key = target::TargetKey(target);
  std::string id = platform::NewNonce(env_).substr(0, 12);

  const auto deadline = std::chrono::steady_clock::now() + submit_wait_;
  std::size_t ahead = 0;        // older live jobs of the same printer
  bool behind_a_retry = false;  // one of them waits for its next try
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (Status room = RoomFor(max_jobs_, max_bytes_, jobs_.size(), live_bytes_, job->Size); !room.ok()) {
      return room.error();
    }
    for (const auto& [other_id, other] : jobs_) {
      if (other->key != job->key) continue;
      ++ahead;
      if (other->State == JobState::kQueued && other->NextTry > job->Created) behind_a_retry = true;
    }
    while (jobs_.count(id) != 0) id = platform::NewNonce(env_).substr(0, 12);
    job->ID = id;
    job->seq = next_seq_++;
    live_bytes_ += job->Size;
    jobs_.emplace(id, job);
  }
  Wake();
  if (behind_a_retry) {
    // It cannot be tried before the older jobs, and one of them waits for a
    // retry: waiting for its first attempt would be waiting for nothing.
    if (std::optional<Json> ended = SyncFiles(job)) Emit(*ended);
  } else if (!job->done.WaitFor(first_write_after_)) {
    // Most jobs print at their first attempt, within a few milliseconds; they
    // are never written. Nobody has been told of the job yet, so a crash
    // meanwhile loses only a request that got no answer.
    // Whatever happened to the job meanwhile is what gets stored: a job that
    // ended has no file, one being sent is stored as queued.
    if (std::optional<Json> ended = SyncFiles(job)) {
      Emit(*ended);
    } else {
      job->done.WaitFor(deadline - std::chrono::steady_clock::now());
    }
  }
  std::lock_guard<std::mutex> lock(mu_);
  if (job->State == JobState::kFailed && !job->store_error.empty()) return MakeError(job->store_error);
  Json summary = job->Summary();
  // Why a job not yet tried waits; only the answer says it, the job keeps no error.
  if (behind_a_retry && job->State == JobState::kQueued && job->Attempts == 0)
    summary["error"] = WaitingBehindText(ahead);
  return summary;
}

std::vector<const Job*> Queue::LiveLocked() const {
  std::vector<const Job*> live;
  live.reserve(jobs_.size());
  for (const auto& [id, job] : jobs_) live.push_back(job.get());
  std::sort(live.begin(), live.end(), [](const Job* a, const Job* b) { return Earlier(*a, *b); });
  return live;
}

Json Queue::List() {
  std::lock_guard<std::mutex> lock(mu_);
  Json out = Json::array();
  for (const Job* job : LiveLocked()) out.push_back(job->Summary());
  for (const Json& summary : history_) out.push_back(summary);
  return out;
}

std::vector<LiveJob> Queue::LiveJobs() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<LiveJob> out;
  for (const Job* job : LiveLocked())
    out.push_back({job->ID, job->Target, job->State, job->Attempts, job->LastError, job->Created});
  return out;
}

bool Queue::Cancel(const std::string& id) {
  std::shared_ptr<Job> job;
  JobBytes dropped;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = jobs_.find(id);
    if (it == jobs_.end() || it->second->State != JobState::kQueued) return false;
    job = it->second;
    job->State = JobState::kCancelled;
    dropped = EndLocked(job);
  }
  (void)SyncFiles(job);
  return true;
}

bool Queue::RetryNow(const std::string& id) {
  bool live = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = jobs_.find(id);
    if (it != jobs_.end()) {
      live = true;
      if (it->second->State == JobState::kQueued) it->second->NextTry = Time();
    }
  }
  Wake();
  return live;
}

std::size_t Queue::Pending() {
  std::lock_guard<std::mutex> lock(mu_);
  return jobs_.size();
}

void Queue::SetEmit(EventSink emit) {
  auto sink = std::make_shared<const EventSink>(std::move(emit));
  std::lock_guard<std::mutex> lock(mu_);
  emit_ = std::move(sink);
}

}  // namespace corvane::queue
