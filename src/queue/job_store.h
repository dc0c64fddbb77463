// The queue folder, kept in step with the jobs: a job file for each job that
// may still print, written once, and a progress file beside it once the job
// has changed since (see job_file.h). Changes of one job's files are carried
// out in the order the job changed, and each is on disk before the change is
// announced to anyone.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/env.h"
#include "platform/log.h"
#include "queue/job.h"
#include "queue/job_file.h"

namespace corvane::queue {

class JobStore {
 public:
  // What a job's files must say now, copied out under the queue lock.
  struct Wanted {
    bool ended = false;  // the job has ended: its files go
    JobProgress progress;
    JobBytes data;  // the job's bytes, while no file holds them
  };
  // What a Sync did, and whether it worked. The error of a write is the text
  // a request answers: "no se pudo guardar el trabajo: " and why.
  enum class Step { kNone, kStored, kUpdated, kRemoved };
  struct Outcome {
    Step step = Step::kNone;
    Status status;
  };
  // Called with no lock of the store held but the job's turn.
  using Snapshot = std::function<Wanted()>;
  using Settle = std::function<void(const Outcome&)>;

  // dir is the queue folder; env and log (null: nothing is logged) must
  // outlive the store.
  JobStore(std::string dir, platform::Env& env, platform::Logger* log);
  JobStore(const JobStore&) = delete;
  JobStore& operator=(const JobStore&) = delete;

  // Reads every stored job, in file-name order, its fixed fields and progress
  // (the progress file's over the job file's) and the size of its data,
  // which stays in the file. Files that cannot be read or decoded, or whose
  // id is empty or not a safe file name, are skipped and left in place; a
  // later file with the same id as an earlier one replaces it. Leftovers of an
  // interrupted replace, and progress files of no job loaded, are removed.
  // Call before any Sync.
  std::vector<std::shared_ptr<Job>> Load();

  // Brings the job's files in step with what snapshot returns: a job without
  // a file gets its job file, written whole from the bytes given (atomically,
  // flushed); one with a file gets a progress file when its progress changed;
  // an ended job's files are removed (durably; the job file first). The
  // snapshot is taken once every earlier Sync of the same job has finished,
  // and settle is called with what was done before any later one begins, so
  // when Sync returns the files reflect every change the caller made before
  // calling it. Write failures are logged once until a write works again;
  // every failed removal is logged.
  void Sync(const Job& job, const Snapshot& snapshot, const Settle& settle);

  // The bytes of a job whose job file holds them, read back and checked to
  // be those stored; an error, with a text for the page, when the file is
  // gone, unreadable or holds other data (the details are logged).
  Result<JobBytes> ReadData(const Job& job);

 private:
  // One job's files: Syncs and reads of the job take turns on mu.
  struct Slot {
    std::mutex mu;
    // Under mu.
    bool job_file = false;       // the job file exists (written, or loaded)
    bool progress_file = false;  // so may a progress file
    std::string data_path;       // where the bytes are: the file written or loaded
    DataCheck check;             // of those bytes
    JobProgress stored;          // what the files say
  };

  std::string Dir();
  std::string PathOf(const std::string& id, std::string_view suffix);
  std::shared_ptr<Slot> SlotOf(const std::string& id);
  std::shared_ptr<Slot> FindSlot(const std::string& id);
  void DropSlot(const std::string& id, const std::shared_ptr<Slot>& slot);
  // REQUIRES: the slot's turn.
  Outcome Store(const Job& job, Slot& slot, const Wanted& wanted);
  Outcome Update(const Job& job, Slot& slot, const JobProgress& progress);
  Outcome Remove(const Job& job, Slot& slot);
  // Logs the first failure of a write after one that worked, and the first
  // success after failures.
  void NoteWrite(const Status& st);
  void Log(const std::string& line);

  const std::string dir_;
  platform::Env& env_;
  platform::Logger* const log_;
  std::atomic<bool> writes_failing_{false};
  std::mutex mu_;  // over slots_; never held during file work
  std::unordered_map<std::string, std::shared_ptr<Slot>> slots_;
};

// The text of a request whose job's file could not be written, for error e:
// "no se pudo guardar el trabajo: " and the cause ("disco lleno", "carpeta
// de solo lectura", "permiso denegado") or the system's own text.
std::string StorageErrorText(const Error& e);

}  // namespace corvane::queue
