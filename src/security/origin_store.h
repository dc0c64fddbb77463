// The user's remembered answers about web origins: origins.json in the data folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dialogs.h"
#include "platform/env.h"
#include "util/result.h"

namespace corvane::security {

// One stored answer: the origin and whether it was allowed.
using OriginDecision = std::pair<std::string, bool>;

// Decodes origins.json: {"allowed": {"<origin>": true|false, ...}}, in the
// file's order; a null decision counts as false, a null or absent map as empty.
Result<std::vector<OriginDecision>> DecodeOrigins(std::string_view text);

// The most refusals kept: each new one past it drops the oldest. Allowed
// sites are never dropped.
inline constexpr std::size_t kMaxStoredRefusals = 1000;

// The refusal of an origin that is not allowed.
Error NotAllowedError(const std::string& origin);

// The text of the yes/no question for an origin never decided.
std::string PermissionQuestion(const std::string& origin);

class OriginStore {
 public:
  // The file is reached through env, and dialogs asks the user; both must
  // outlive the store.
  OriginStore(platform::Env& env, platform::Dialogs& dialogs);
  // Waits for add callbacks still running.
  ~OriginStore();
  OriginStore(const OriginStore&) = delete;
  OriginStore& operator=(const OriginStore&) = delete;

  // Reads data_dir/origins.json into the store, which saves there from now
  // on. A missing or undecodable file adds nothing. The file lists answers
  // oldest first; past kMaxStoredRefusals refusals the oldest are left out.
  void Load(const std::string& data_dir);

  // Every decided origin, allowed and refused, in ascending byte order.
  std::vector<std::string> List();
  // Whether a Yes is stored for origin; false when there is none (an origin
  // being asked about has none yet). Never waits for a question.
  bool Get(const std::string& origin);
  // Forgets the decision (none is no error) and saves.
  void Remove(const std::string& origin);
  // Installs the callback started, on a thread of its own, after each new answer.
  void SetOnAdd(std::function<void(const std::string&)> on_add);

  // The stored decision for origin: ok when allowed, else "sitio no
  // autorizado: <origin>". Without one: refused when ask is false; otherwise
  // the user is asked and the answer is stored, saved and announced. A
  // question no box could show is no answer: it refuses this request only,
  // with "no se pudo preguntar al usuario: <origin>", and stores nothing. A
  // stored answer is given at once even while a box is open; questions are
  // shown one at a time, so each origin is asked only once however many
  // connections want it at the same time, and a request waits only while its
  // turn to be asked comes.
  Status Decide(const std::string& origin, bool ask);

  // The stored answer for origin, if any, without waiting for a question
  // being asked.
  std::optional<bool> Stored(const std::string& origin);

 private:
  // REQUIRES: mu_ held.
  void Save();
  // Stores the answer as the newest, then drops the oldest refusals past the
  // bound. REQUIRES: mu_ held; takes data_mu_.
  void Record(const std::string& origin, bool yes);
  void Forget(const std::string& origin);        // REQUIRES: mu_ held; takes data_mu_
  void ForgetLocked(const std::string& origin);  // REQUIRES: mu_ and data_mu_ held
  void DropOldestRefusals();                     // REQUIRES: mu_ and data_mu_ held

  struct Decision {
    bool yes = false;
    std::uint64_t age = 0;  // order of storing: smaller is older
  };

  platform::Env& env_;
  platform::Dialogs& dialogs_;
  // Serialises questions and the changes of the decisions: held across a
  // question, so questions come one at a time and each origin is asked once.
  std::mutex mu_;
  std::string path_;
  // Over the decisions: changed with mu_ and data_mu_ held, so readers holding
  // either one see them whole. Never held across a question: readers that
  // must not wait for one take this alone.
  std::mutex data_mu_;
  std::map<std::string, Decision> decisions_;
  std::map<std::uint64_t, std::string> by_age_;  // every stored origin, oldest first
  std::size_t refusals_ = 0;
  std::uint64_t next_age_ = 0;
  std::function<void(const std::string&)> on_add_;
  std::vector<std::thread> callbacks_;
};

}  // namespace corvane::security
