#include "queue/queue.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/nonce.h"

namespace corvane {
namespace {

constexpr std::size_t kHistoryLimit = 50;
constexpr char kDefaultJobName[] = "Corvane ticket";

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
  e["state"] = job.State;
  e["error"] = job.LastError;
  e["attempts"] = job.Attempts;
  e["printer"] = job.key;
  return e;
}

}  // namespace

Queue::Queue(std::string dir, const Config& cfg, Printers& printers, QueueOptions options)
    : dir_(std::move(dir)),
      cfg_(cfg),
      printers_(printers),
      clock_(options.clock != nullptr ? *options.clock : SystemClock()),
      files_(options.files != nullptr ? *options.files : DiskJobFiles()),
      tick_(std::max(options.tick, std::chrono::milliseconds(1))),
      submit_wait_(std::max(options.submit_wait, std::chrono::milliseconds(0))),
      first_write_after_(std::clamp(options.first_write_after, std::chrono::milliseconds(0), submit_wait_)) {}

Queue::~Queue() {
  {
    std::lock_guard<std::mutex> lock(kick_mu_);
    stopping_ = true;
  }
  kick_cv_.notify_all();
  if (dispatcher_.joinable()) dispatcher_.join();
  std::unique_lock<std::mutex> lock(mu_);
  idle_.wait(lock, [this] { return workers_ == 0; });
}

std::string Queue::Dir() {
  // Made on every use, so a folder removed while the agent runs comes back.
  files_.MakeDir(dir_);
  return dir_;
}

std::string Queue::PathOf(const Job& job) {
  std::string name = job.ID;
  name += ".json";
  return JoinPath(Dir(), name);
}

void Queue::Load() {
  const std::string dir = Dir();
  for (const std::string& name : files_.List(dir)) {
    const std::string path = JoinPath(dir, name);
    // Nothing else writes here yet, so a temporary file is a crashed write's.
    if (platform::IsReplaceLeftover(name)) {
      files_.Remove(path);
      continue;
    }
    Result<std::string> content = files_.Read(path);
    if (!content.ok()) continue;
    auto job = std::make_shared<Job>();
    if (!DecodeJobFile(content.value(), *job).ok()) continue;
    // The id names the file the queue later rewrites and removes.
    if (!IsSafeJobId(job->ID)) continue;
    job->State = kQueued;
    job->key = TargetKey(job->Target);
    job->done.Release();  // nobody waits for a reloaded job
    job->file_written = true;
    std::lock_guard<std::mutex> lock(mu_);
    job->seq = next_seq_++;
    jobs_[job->ID] = job;
  }
}

void Queue::Start() {
  if (dispatcher_.joinable()) return;
  dispatcher_ = std::thread([this] { RunDispatcher(); });
}

void Queue::Wake() {
  {
    std::lock_guard<std::mutex> lock(kick_mu_);
    kicked_ = true;
  }
  kick_cv_.notify_one();
}

void Queue::RunDispatcher() {
  using Steady = std::chrono::steady_clock;
  Steady::time_point next_tick = Steady::now() + tick_;
  std::unique_lock<std::mutex> lock(kick_mu_);
  for (;;) {
    kick_cv_.wait_until(lock, next_tick, [this] { return kicked_ || stopping_; });
    if (stopping_) return;
    kicked_ = false;
    // Ticks missed while a pass ran are dropped, like a ticker's.
    const Steady::time_point now = Steady::now();
    while (next_tick <= now) next_tick += tick_;
    lock.unlock();
    Dispatch();
    lock.lock();
  }
}

void Queue::Dispatch() {
  const Time now = clock_.Now();
  std::vector<std::shared_ptr<Job>> starts;
  {
    std::lock_guard<std::mutex> lock(mu_);
    std::unordered_map<std::string_view, const std::shared_ptr<Job>*> oldest;
    for (const auto& [id, job] : jobs_) {
      if (job->State != kQueued) continue;
      auto [it, fresh] = oldest.try_emplace(job->key, &job);
      if (!fresh && Earlier(*job, **it->second)) it->second = &job;
    }
    for (const auto& [key, entry] : oldest) {
      const std::shared_ptr<Job>& job = *entry;
      if (busy_.count(key) != 0 || job->NextTry > now) continue;
      busy_.insert(job->key);
      job->State = kPrinting;
      ++workers_;
      starts.push_back(job);
    }
  }
  for (const auto& job : starts) StartWorker(job);
}

void Queue::StartWorker(const std::shared_ptr<Job>& job) {
  try {
    std::thread([this, job] { Deliver(job); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had now: the job waits for the next pass.
    {
      std::lock_guard<std::mutex> lock(mu_);
      job->State = kQueued;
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
  Wake();  // the printer is free: let the dispatcher see what is due now
  WorkerDone();
}

std::shared_ptr<Job> Queue::TakeNext(const std::string& key) {
  // What a dispatch pass would do for this printer, without the round trip
  // through the dispatcher and a new thread.
  const Time now = clock_.Now();
  std::lock_guard<std::mutex> lock(mu_);
  const std::shared_ptr<Job>* oldest = nullptr;
  for (const auto& [id, job] : jobs_) {
    if (job->State == kQueued && job->key == key && (oldest == nullptr || Earlier(*job, **oldest))) {
      oldest = &job;
    }
  }
  if (oldest == nullptr || busy_.count(key) != 0 || (*oldest)->NextTry > now) return nullptr;
  busy_.insert(key);
  (*oldest)->State = kPrinting;
  return *oldest;
}

void Queue::Attempt(const std::shared_ptr<Job>& job) {
  const PrinterStatus status = printers_.Probe(job->Target);
  const Status outcome = Blocking(status) ? Status(MakeError(StatusText(status)))
                                          : printers_.Send(job->Target, job->Name, job->Data);
  const Time now = clock_.Now();
  const std::int64_t retry_seconds = cfg_.RetryEverySeconds;
  const std::int64_t max_age_hours = cfg_.MaxAgeHours;

  Json event;
  std::shared_ptr<const EventSink> emit;
  FileChange change;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++job->Attempts;
    bool finished = true;
    if (outcome.ok()) {
      job->State = kPrinted;
      job->LastError.clear();
    } else {
      job->LastError = outcome.message();
      if (TooOld(job->Created, now, max_age_hours)) {
        job->State = kFailed;
      } else {
        job->State = kQueued;
        job->NextTry = RetryTime(now, retry_seconds);
        finished = false;
      }
    }
    if (finished) {
      auto it = jobs_.find(job->ID);
      if (it != jobs_.end() && it->second == job) jobs_.erase(it);
      PushHistory(job);
    }
    busy_.erase(job->key);
    event = JobEvent(*job);
    emit = emit_;
    change = finished ? ForgetChange(job) : PersistChange(job);
  }
  Apply(change);
  job->done.Release();
  if (emit && *emit) {
    try {
      (*emit)(event);
    } catch (...) {
      // A sink that fails loses its event; the queue goes on.
    }
  }
}

void Queue::WorkerDone() {
  std::lock_guard<std::mutex> lock(mu_);
  --workers_;
  idle_.notify_all();
}

void Queue::PushHistory(const std::shared_ptr<Job>& job) {
  history_.push_back(job);
  while (history_.size() > kHistoryLimit) history_.pop_front();
}

Queue::FileChange Queue::PersistChange(const std::shared_ptr<Job>& job) {
  return FileChange{job, ++job->file_seq, false, job->Progress()};
}

Queue::FileChange Queue::ForgetChange(const std::shared_ptr<Job>& job) {
  return FileChange{job, ++job->file_seq, true, {}};
}

void Queue::Apply(const FileChange& change) {
  Job& job = *change.job;
  JobFileChange next{change.seq, change.remove, {}};
  if (!change.remove) next.content = EncodeJobFile(job, change.progress);
  {
    // Changes numbered in order may arrive out of order (a slow Submit write
    // against a fast attempt); an older one would bring back stale content or
    // a finished job's file.
    std::lock_guard<std::mutex> lock(job.file_mu);
    if (next.seq <= job.file_taken) return;
    job.file_taken = next.seq;
    // A job that was never written has no file to remove.
    if (next.remove && !job.file_written && !job.file_busy) return;
    if (job.file_busy) {
      // The thread at work carries it out next; a printer's worker never
      // waits for another thread's disk sync.
      job.file_next = std::move(next);
      return;
    }
    job.file_busy = true;
  }
  for (;;) {
    const std::string path = PathOf(job);
    bool exists = false;
    {
      // A newer change that came meanwhile supersedes the one not yet begun.
      std::lock_guard<std::mutex> lock(job.file_mu);
      if (job.file_next) {
        next = std::move(*job.file_next);
        job.file_next.reset();
      }
      exists = job.file_written;
      if (!next.remove) job.file_written = true;
    }
    if (!next.remove) {
      (void)files_.Replace(path, next.content);  // a failed write leaves the job in memory only
    } else if (exists) {
      files_.Remove(path);
    }
    std::lock_guard<std::mutex> lock(job.file_mu);
    if (!job.file_next) {
      job.file_busy = false;
      return;
    }
  }
}

Json Queue::Submit(const PrintTarget& target, const std::string& name, std::string data) {
  auto job = std::make_shared<Job>();
  job->Target = target;
  job->Name = name.empty() ? kDefaultJobName : name;
  job->Data = std::move(data);
  job->Created = clock_.Now();
  job->State = kQueued;
  job->key = TargetKey(target);
  std::string id = NewNonce().substr(0, 12);

  const auto deadline = std::chrono::steady_clock::now() + submit_wait_;
  {
    std::lock_guard<std::mutex> lock(mu_);
    while (jobs_.count(id) != 0) id = NewNonce().substr(0, 12);
    job->ID = id;
    job->seq = next_seq_++;
    jobs_.emplace(id, job);
  }
  Wake();
  // Most jobs print at their first attempt, within a few milliseconds; they
  // are never written. Nobody has been told of the job yet, so a crash
  // meanwhile loses only a request that got no answer.
  if (!job->done.WaitFor(first_write_after_)) {
    StoreUnsettled(job);
    job->done.WaitFor(deadline - std::chrono::steady_clock::now());
  }
  std::lock_guard<std::mutex> lock(mu_);
  return job->Summary();
}

void Queue::StoreUnsettled(const std::shared_ptr<Job>& job) {
  FileChange change;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A change already made (an attempt's outcome, a cancel) records more
    // than this one would, and is carried out by whoever made it.
    if (job->file_seq != 0) return;
    change = PersistChange(job);
  }
  // The write-ordering guard keeps an attempt that ends meanwhile from
  // getting its file back.
  Apply(change);
}

Json Queue::List() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<const Job*> live;
  live.reserve(jobs_.size());
  for (const auto& [id, job] : jobs_) live.push_back(job.get());
  std::sort(live.begin(), live.end(), [](const Job* a, const Job* b) { return Earlier(*a, *b); });
  Json out = Json::array();
  for (const Job* job : live) out.push_back(job->Summary());
  for (const auto& job : history_) out.push_back(job->Summary());
  return out;
}

bool Queue::Cancel(const std::string& id) {
  FileChange change;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = jobs_.find(id);
    if (it == jobs_.end() || it->second->State != kQueued) return false;
    std::shared_ptr<Job> job = it->second;
    job->State = kCancelled;
    jobs_.erase(it);
    PushHistory(job);
    change = ForgetChange(job);
  }
  Apply(change);
  return true;
}

bool Queue::RetryNow(const std::string& id) {
  bool live = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = jobs_.find(id);
    if (it != jobs_.end()) {
      live = true;
      if (it->second->State == kQueued) it->second->NextTry = Time();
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

}  // namespace corvane
