// Who has a wired printer's port: one caller at a time, since a serial line or
// a USB printer is one stream that a status query would break into.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace corvane::printer {

class DeviceTurns {
 public:
  // Holds a device until it is destroyed.
  class Turn {
   public:
    Turn(DeviceTurns& turns, std::string key) : turns_(&turns), key_(std::move(key)) {}
    Turn(Turn&& other) noexcept : turns_(other.turns_), key_(std::move(other.key_)) {
      other.turns_ = nullptr;
    }
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      if (turns_ != nullptr) turns_->Release(key_);
    }

   private:
    DeviceTurns* turns_;
    std::string key_;
  };

  // A job's turn: waits for whoever has the device (a probe is short; jobs
  // for one printer come one at a time from the queue).
  Turn ForJob(const std::string& key);
  // A probe's turn: waits for another probe, but not for a job, which may
  // take minutes on a slow line; nothing while a job has the device.
  std::optional<Turn> ForProbe(const std::string& key);

 private:
  struct Device {
    bool busy = false;
    bool job = false;  // the one who has it is sending a job
    int waiting = 0;
  };
  // Takes the device for key once busy is false, or gives up when give_up
  // says so; the device is left busy when taken.
  template <typename GiveUp>
  bool Take(const std::string& key, bool job, GiveUp give_up);
  void Release(const std::string& key);

  std::mutex mu_;
  std::condition_variable freed_;
  std::map<std::string, Device> devices_;  // only those held or waited for
};

}  // namespace corvane::printer
