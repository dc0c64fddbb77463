#include "queue/job_store.h"

#include <set>

namespace corvane::queue {
namespace {

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// An error's text for the log: paths of deep data folders are long.
std::string Detail(const Error& e) { return platform::LogSafe(e.message, 1000); }

void ApplyProgress(Job& job, const JobProgress& p) {
  job.Attempts = p.Attempts;
  job.NextTry = p.NextTry;
  job.LastError = p.LastError;
}

}  // namespace

std::string StorageErrorText(const Error& e) {
  std::string why;
  switch (e.cause) {
    case ErrorCause::kDiskFull:
      why = "disco lleno";
      break;
    case ErrorCause::kReadOnly:
      why = "carpeta de solo lectura";
      break;
    case ErrorCause::kDenied:
      why = "permiso denegado";
      break;
    case ErrorCause::kNone:
    case ErrorCause::kNotFound:
      why = e.system_text.empty() ? e.message : e.system_text;
      break;
  }
  return "no se pudo guardar el trabajo: " + why;
}

JobStore::JobStore(std::string dir, platform::Env& env, platform::Logger* log)
    : dir_(std::move(dir)), env_(env), log_(log) {}

std::string JobStore::Dir() {
  // Made on every use, so a folder removed while the agent runs comes back.
  env_.MakeFolders(dir_);
  return dir_;
}

std::string JobStore::PathOf(const std::string& id, std::string_view suffix) {
  std::string name = id;
  name += suffix;
  return platform::JoinPath(Dir(), name);
}

std::vector<std::shared_ptr<Job>> JobStore::Load() {
  std::vector<std::shared_ptr<Job>> jobs;
  std::unordered_map<std::string, std::size_t> index;  // by id, into jobs
  std::set<std::string> progress_files;
  bool read_large = false;
  const std::string dir = Dir();
  for (const std::string& name : env_.ListFolder(dir)) {
    const std::string path = platform::JoinPath(dir, name);
    // Nothing else writes here yet, so a temporary file is a crashed write's.
    if (platform::IsReplaceLeftover(name)) {
      (void)env_.RemoveFile(path);
      continue;
    }
    if (EndsWith(name, kProgressFileSuffix)) {
      progress_files.insert(name);
      continue;
    }
    Result<std::string> content = env_.ReadFile(path);
    if (!content.ok()) continue;
    read_large = read_large || content.value().size() > kLargeJobBytes;
    auto job = std::make_shared<Job>();
    DataCheck check;
    if (!DecodeJobFile(content.value(), *job, check).ok()) continue;
    // The id names the files the store later writes and removes.
    if (!IsSafeJobId(job->ID)) continue;
    Slot& slot = *SlotOf(job->ID);
    slot.job_file = true;
    slot.data_path = path;
    slot.check = check;
    slot.stored = job->Progress();
    auto [at, fresh] = index.try_emplace(job->ID, jobs.size());
    if (fresh) {
      jobs.push_back(std::move(job));
    } else {
      jobs[at->second] = std::move(job);
    }
  }
  for (const std::shared_ptr<Job>& job : jobs) {
    const std::string name = job->ID + std::string(kProgressFileSuffix);
    if (progress_files.erase(name) == 0) continue;
    Slot& slot = *SlotOf(job->ID);
    slot.progress_file = true;
    // A progress file that does not read leaves the job file's values, which
    // are older but whole.
    Result<std::string> content = env_.ReadFile(platform::JoinPath(dir, name));
    JobProgress progress = job->Progress();
    if (content.ok() && DecodeProgressFile(content.value(), progress).ok()) {
      ApplyProgress(*job, progress);
      slot.stored = progress;
    }
  }
  // The job files of these are gone: a crash came between the two removals.
  for (const std::string& name : progress_files) (void)env_.RemoveFile(platform::JoinPath(dir, name));
  if (read_large) env_.ReturnFreeMemory();
  return jobs;
}

std::shared_ptr<JobStore::Slot> JobStore::SlotOf(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  std::shared_ptr<Slot>& slot = slots_[id];
  if (!slot) slot = std::make_shared<Slot>();
  return slot;
}

std::shared_ptr<JobStore::Slot> JobStore::FindSlot(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = slots_.find(id);
  return it == slots_.end() ? nullptr : it->second;
}

void JobStore::DropSlot(const std::string& id, const std::shared_ptr<Slot>& slot) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = slots_.find(id);
  if (it != slots_.end() && it->second == slot) slots_.erase(it);
}

void JobStore::Sync(const Job& job, const Snapshot& snapshot, const Settle& settle) {
  const std::shared_ptr<Slot> slot = SlotOf(job.ID);
  std::lock_guard<std::mutex> turn(slot->mu);
  const Wanted wanted = snapshot();
  Outcome outcome;
  if (wanted.ended) {
    outcome = Remove(job, *slot);
  } else if (!slot->job_file) {
    outcome = Store(job, *slot, wanted);
  } else if (!(wanted.progress == slot->stored)) {
    outcome = Update(job, *slot, wanted.progress);
  }
  settle(outcome);
  // An ended job never comes back, so its slot goes with its files.
  if (wanted.ended) DropSlot(job.ID, slot);
}

JobStore::Outcome JobStore::Store(const Job& job, Slot& slot, const Wanted& wanted) {
  // A job without a file always has its bytes in memory; nothing to write from
  // would be a job that ended, which the caller removes instead.
  if (!wanted.data) return {};
  const std::string path = PathOf(job.ID, kJobFileSuffix);
  DataCheck check;
  const Status st = env_.ReplaceFile(path, EncodeJobFile(job, *wanted.data, wanted.progress, check), 0644);
  NoteWrite(st);
  if (!st.ok()) return {Step::kStored, MakeError(StorageErrorText(st.error()))};
  slot.job_file = true;
  slot.data_path = path;
  slot.check = check;
  slot.stored = wanted.progress;
  return {Step::kStored, Status::Ok()};
}

JobStore::Outcome JobStore::Update(const Job& job, Slot& slot, const JobProgress& progress) {
  // On failure the files keep the last progress written: an older state, but
  // a whole job.
  const Status st = env_.ReplaceFile(PathOf(job.ID, kProgressFileSuffix), EncodeProgressFile(progress), 0644);
  NoteWrite(st);
  if (!st.ok()) return {Step::kUpdated, MakeError(StorageErrorText(st.error()))};
  slot.progress_file = true;
  slot.stored = progress;
  return {Step::kUpdated, Status::Ok()};
}

JobStore::Outcome JobStore::Remove(const Job& job, Slot& slot) {
  if (!slot.job_file && !slot.progress_file) return {};
  // The job file first: a crash between the two leaves a progress file of no
  // job, which the next start removes, never a job with older progress.
  if (slot.job_file) {
    const Status st = env_.RemoveFile(PathOf(job.ID, kJobFileSuffix));
    if (!st.ok()) {
      Log("cola: no se pudo borrar el archivo del trabajo " + platform::LogSafe(job.ID) +
          ", que ya terminó y volverá a la cola al reiniciar el agente (" + Detail(st.error()) + ")");
      return {Step::kRemoved, st};
    }
    slot.job_file = false;
  }
  if (slot.progress_file) {
    const Status st = env_.RemoveFile(PathOf(job.ID, kProgressFileSuffix));
    if (!st.ok()) {
      Log("cola: no se pudo borrar el progreso del trabajo terminado " + platform::LogSafe(job.ID) + " (" +
          Detail(st.error()) + ")");
    }
    slot.progress_file = false;
  }
  return {Step::kRemoved, Status::Ok()};
}

Result<JobBytes> JobStore::ReadData(const Job& job) {
  const Error unreadable =
      MakeError("no se pudo leer el trabajo guardado: su archivo falta o no se puede leer");
  const std::shared_ptr<Slot> slot = FindSlot(job.ID);
  if (!slot) return unreadable;
  std::lock_guard<std::mutex> turn(slot->mu);
  if (!slot->job_file) return unreadable;
  const Result<std::string> text = env_.ReadFile(slot->data_path);
  if (!text.ok()) {
    Log("cola: no se pudo leer el trabajo " + platform::LogSafe(job.ID) + " (" + Detail(text.error()) + ")");
    return unreadable;
  }
  Result<std::string> bytes = DecodeJobData(text.value(), slot->check);
  if (!bytes.ok()) {
    Log("cola: el archivo del trabajo " + platform::LogSafe(job.ID) + " está dañado (" +
        Detail(bytes.error()) + ")");
    return MakeError("no se pudo leer el trabajo guardado: su archivo está dañado");
  }
  return HoldBytes(std::move(bytes).value(), env_);
}

void JobStore::NoteWrite(const Status& st) {
  if (!st.ok()) {
    if (!writes_failing_.exchange(true)) {
      Log("cola: " + StorageErrorText(st.error()) + " (" + Detail(st.error()) + ")");
    }
  } else if (writes_failing_.exchange(false)) {
    Log("cola: los trabajos vuelven a guardarse");
  }
}

void JobStore::Log(const std::string& line) {
  if (log_ != nullptr) log_->Line(line);
}

}  // namespace corvane::queue
