#include "queue/job_store.h"

#include "platform/files.h"

namespace corvane::queue {

JobStore::JobStore(std::string dir, JobFiles& files) : dir_(std::move(dir)), files_(files) {}

std::string JobStore::Dir() {
  // Made on every use, so a folder removed while the agent runs comes back.
  files_.MakeDir(dir_);
  return dir_;
}

std::string JobStore::PathOf(const std::string& id) {
  std::string name = id;
  name += ".json";
  return JoinPath(Dir(), name);
}

std::vector<std::shared_ptr<Job>> JobStore::Load() {
  std::vector<std::shared_ptr<Job>> jobs;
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
    // The id names the file the store later rewrites and removes.
    if (!IsSafeJobId(job->ID)) continue;
    SlotOf(job->ID)->exists = true;
    jobs.push_back(std::move(job));
  }
  return jobs;
}

std::shared_ptr<JobStore::Slot> JobStore::SlotOf(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  std::shared_ptr<Slot>& slot = slots_[id];
  if (!slot) slot = std::make_shared<Slot>();
  return slot;
}

void JobStore::DropSlot(const std::string& id, const std::shared_ptr<Slot>& slot) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = slots_.find(id);
  if (it != slots_.end() && it->second == slot) slots_.erase(it);
}

void JobStore::Sync(const Job& job, const Snapshot& snapshot) {
  const std::shared_ptr<Slot> slot = SlotOf(job.ID);
  std::lock_guard<std::mutex> turn(slot->mu);
  const std::optional<JobProgress> progress = snapshot();
  if (!progress) {
    // An ended job never comes back, so its slot goes with its file.
    if (slot->exists) files_.Remove(PathOf(job.ID));
    slot->exists = false;
    DropSlot(job.ID, slot);
    return;
  }
  slot->exists = true;
  (void)files_.Replace(PathOf(job.ID), EncodeJobFile(job, *progress));
}

}  // namespace corvane::queue
