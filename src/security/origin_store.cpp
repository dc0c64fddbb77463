#include "security/origin_store.h"

#include "util/json.h"
#include "util/version.h"

namespace corvane::security {
namespace {

constexpr char kFileName[] = "origins.json";

// Removes the temporary files that saves interrupted by a crash left in
// data_dir. Only at load: no save can be under way then.
void RemoveSaveLeftovers(platform::Env& env, const std::string& data_dir) {
  const std::string_view base = kFileName;
  for (const std::string& name : env.ListFolder(data_dir)) {
    if (name.starts_with(base) && platform::IsReplaceLeftover(name) &&
        name.size() == base.size() + platform::kReplaceTempMarker.size() + 8) {
      (void)env.RemoveFile(platform::JoinPath(data_dir, name));
    }
  }
}

}  // namespace

Result<std::vector<OriginDecision>> DecodeOrigins(std::string_view text) {
  Result<Json> parsed = ParseJson(text);
  if (!parsed.ok()) return parsed.error();
  ObjectDecoder d(parsed.value(), "originStore");
  std::vector<OriginDecision> out;
  if (const Json* m = d.Member("allowed")) {
    if (!m->is_object()) {
      return MakeError("json: no se puede leer " + JsonTypeName(*m) +
                       " en el campo originStore.allowed de tipo map[string]bool");
    }
    out.reserve(m->size());
    for (auto it = m->begin(); it != m->end(); ++it) {
      if (it.value().is_null()) {
        out.emplace_back(it.key(), false);
      } else if (it.value().is_boolean()) {
        out.emplace_back(it.key(), it.value().get<bool>());
      } else {
        return MakeError("json: no se puede leer " + JsonTypeName(it.value()) +
                         " en el campo originStore.allowed de tipo bool");
      }
    }
  }
  if (!d.status().ok()) return d.status().error();
  return out;
}

Error NotAllowedError(const std::string& origin) { return MakeError("sitio no autorizado: " + origin); }

std::string PermissionQuestion(const std::string& origin) {
  std::string text = "El sitio web:\n\n";
  text += origin;
  text += "\n\nquiere imprimir a través de ";
  text += kAppName;
  text += ".\n\n¿Permitir siempre este sitio?";
  return text;
}

OriginStore::OriginStore(platform::Env& env, platform::Dialogs& dialogs) : env_(env), dialogs_(dialogs) {}

OriginStore::~OriginStore() {
  std::vector<std::thread> threads;
  {
    // The threads are moved out under the lock but joined after it is released. A callback may
    // call Get, which needs the same mutex, so joining with it held would deadlock.
    std::lock_guard<std::mutex> lock(mu_);
    threads.swap(callbacks_);
  }
  for (std::thread& t : threads) t.join();
}

void OriginStore::Load(const std::string& data_dir) {
  std::lock_guard<std::mutex> lock(mu_);
  path_ = platform::JoinPath(data_dir, kFileName);
  RemoveSaveLeftovers(env_, data_dir);
  Result<std::string> text = env_.ReadFile(path_);
  if (!text.ok()) return;
  // A damaged file counts for nothing; the next answer rewrites it whole.
  Result<std::vector<OriginDecision>> decoded = DecodeOrigins(text.value());
  if (!decoded.ok()) return;
  for (const auto& [origin, yes] : decoded.value()) Record(origin, yes);
}

void OriginStore::Record(const std::string& origin, bool yes) {
  std::lock_guard<std::mutex> data(data_mu_);
  ForgetLocked(origin);
  const std::uint64_t age = next_age_++;
  decisions_[origin] = Decision{yes, age};
  by_age_.emplace(age, origin);
  if (!yes) ++refusals_;
  DropOldestRefusals();
}

void OriginStore::Forget(const std::string& origin) {
  std::lock_guard<std::mutex> data(data_mu_);
  ForgetLocked(origin);
}

void OriginStore::ForgetLocked(const std::string& origin) {
  auto it = decisions_.find(origin);
  if (it == decisions_.end()) return;
  if (!it->second.yes) --refusals_;
  by_age_.erase(it->second.age);
  decisions_.erase(it);
}

void OriginStore::DropOldestRefusals() {
  // Allowed sites are few (each took a Yes), so the walk past them is short.
  for (auto it = by_age_.begin(); refusals_ > kMaxStoredRefusals && it != by_age_.end();) {
    auto decision = decisions_.find(it->second);
    if (decision->second.yes) {
      ++it;
      continue;
    }
    decisions_.erase(decision);
    it = by_age_.erase(it);
    --refusals_;
  }
}

void OriginStore::Save() {
  if (path_.empty()) return;
  // Written oldest first, which is how Load learns the ages back. The names
  // are distinct, so they go straight to the end of the member list.
  Json allowed = Json::object();
  auto& members = static_cast<Json::object_t::Container&>(allowed.get_ref<Json::object_t&>());
  members.reserve(by_age_.size());
  for (const auto& [age, origin] : by_age_) members.emplace_back(origin, decisions_.at(origin).yes);
  Json doc = Json::object();
  doc["allowed"] = std::move(allowed);
  // Replaced atomically: a crash while saving keeps the earlier answers.
  (void)env_.ReplaceFile(path_, DumpIndented(doc), 0644);
}

std::vector<std::string> OriginStore::List() {
  std::lock_guard<std::mutex> data(data_mu_);
  std::vector<std::string> out;
  out.reserve(decisions_.size());
  for (const auto& entry : decisions_) out.push_back(entry.first);
  return out;
}

bool OriginStore::Get(const std::string& origin) { return Stored(origin).value_or(false); }

void OriginStore::Remove(const std::string& origin) {
  std::lock_guard<std::mutex> lock(mu_);
  Forget(origin);
  Save();
}

void OriginStore::SetOnAdd(std::function<void(const std::string&)> on_add) {
  std::lock_guard<std::mutex> lock(mu_);
  on_add_ = std::move(on_add);
}

std::optional<bool> OriginStore::Stored(const std::string& origin) {
  std::lock_guard<std::mutex> data(data_mu_);
  auto it = decisions_.find(origin);
  if (it == decisions_.end()) return std::nullopt;
  return it->second.yes;
}

Status OriginStore::Decide(const std::string& origin, bool ask) {
  const auto verdict = [&](bool yes) { return yes ? Status::Ok() : NotAllowedError(origin); };
  // A stored answer needs no wait, whatever question is on screen.
  if (std::optional<bool> stored = Stored(origin)) return verdict(*stored);
  if (!ask) return NotAllowedError(origin);
  // Questions go one at a time; one for this origin may have been answered
  // while this request waited for its turn.
  std::lock_guard<std::mutex> lock(mu_);
  if (std::optional<bool> stored = Stored(origin)) return verdict(*stored);
  const platform::Answer answer = dialogs_.AskYesNo(kAppName, PermissionQuestion(origin));
  if (answer == platform::Answer::kNotShown) return MakeError("no se pudo preguntar al usuario: " + origin);
  const bool yes = answer == platform::Answer::kYes;
  Record(origin, yes);
  Save();
  if (on_add_) {
    try {
      callbacks_.emplace_back(on_add_, origin);
    } catch (const std::system_error&) {
      // The answer is saved; only its entry in the menu waits for the next start.
    }
  }
  return verdict(yes);
}

}  // namespace corvane::security
