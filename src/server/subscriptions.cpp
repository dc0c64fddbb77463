#include "server/subscriptions.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "server/method_table.h"

namespace corvane::server {

Result<Json> Subscribe(Connection& conn, std::string_view params) {
  Result<Json> parsed = ParseParams(params);
  if (!parsed.ok()) return parsed.error();
  ObjectDecoder d(parsed.value(), "subscribeParams");
  // Collected here first, so an error at any entry leaves conn.subs as it was.
  std::vector<target::PrintTarget> targets;
  if (const Json* list = d.Member("printers")) {
    if (!list->is_array()) {
      return MakeError("json: no se puede leer " + JsonTypeName(*list) +
                       " en el campo subscribeParams.printers de tipo []printTarget");
    }
    for (const Json& e : *list) {
      target::PrintTarget t;
      if (Status st = target::ReadTarget(e, t); !st.ok()) return st.error();
      targets.push_back(std::move(t));
    }
  }
  // Params that are not an object, such as [], are refused here, before subs is cleared.
  if (!d.status().ok()) return d.status().error();
  std::lock_guard<std::mutex> lock(conn.smu);
  conn.subs.clear();
  // std::move is only a cast, so TargetKey still reads an intact t.
  for (target::PrintTarget& t : targets) conn.subs[target::TargetKey(t)] = std::move(t);
  return Json(true);
}

namespace {

// A printer that answers takes milliseconds; one that waited out a time limit
// of its probe (the shortest is 1.5 s) took longer than this.
constexpr std::chrono::milliseconds kSlowProbe{1000};

}  // namespace

StatusBroadcaster::StatusBroadcaster(Clients& clients, printer::Printers& printers, std::size_t max_probes,
                                     SteadyNow now)
    : clients_(clients),
      printers_(printers),
      max_probes_(std::max<std::size_t>(1, max_probes)),
      max_slow_probes_(std::max<std::size_t>(1, max_probes_ - max_probes_ / 8)),
      now_(std::move(now)) {}

StatusBroadcaster::~StatusBroadcaster() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  loop_.Stop();
  // Probes under way end on their own deadlines; no worker takes another.
  pool_.Shutdown();
}

void StatusBroadcaster::Start(std::chrono::milliseconds period) {
  loop_.Start(period, [this] { StartTick(); });
}

void StatusBroadcaster::StartTick() { StartRound(); }

void StatusBroadcaster::Tick() {
  const std::shared_ptr<Round> round = StartRound();
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return round->left == 0; });
}

std::vector<StatusBroadcaster::Group> StatusBroadcaster::Subscribed() {
  std::map<std::string, Group> by_key;
  clients_.ForEachLocked([&](const std::shared_ptr<Connection>& c) {
    std::lock_guard<std::mutex> lock(c->smu);
    for (const auto& [key, target] : c->subs) {
      auto it = by_key.find(key);
      if (it == by_key.end()) it = by_key.emplace(key, Group{key, target, {}}).first;
      it->second.conns.push_back(c);
    }
  });
  std::vector<Group> groups;
  groups.reserve(by_key.size());
  for (auto& entry : by_key) groups.push_back(std::move(entry.second));
  return groups;
}

std::shared_ptr<StatusBroadcaster::Round> StatusBroadcaster::StartRound() {
  std::vector<Group> groups = Subscribed();
  auto round = std::make_shared<Round>();
  std::lock_guard<std::mutex> lock(mu_);
  if (stopping_) return round;
  for (Group& g : groups) {
    PrinterRecord& r = records_[g.key];
    if (r.probing) continue;  // its last probe has not ended: no overlap, no pile-up
    r.probing = true;
    ++round->left;
    (r.slow ? slow_ : quick_).push_back(Pending{std::move(g), round, r.slow});
  }
  StartWorkersLocked();
  return round;
}

void StatusBroadcaster::StartWorkersLocked() {
  // A worker takes probes until none is left that it may start, so one is
  // wanted for each probe that could start now.
  std::size_t startable = quick_.size() + std::min(slow_.size(), max_slow_probes_ - slow_running_);
  for (; startable > 0 && workers_ < max_probes_; --startable) {
    ++workers_;
    if (!pool_.Post([this] { RunProbes(); })) {
      // No thread now: the probes wait for a worker that ends its probe, or
      // for the next round to try again.
      --workers_;
      return;
    }
  }
}

std::optional<StatusBroadcaster::Pending> StatusBroadcaster::TakeLocked() {
  if (stopping_) return std::nullopt;
  std::deque<Pending>* from = nullptr;
  if (!quick_.empty()) {
    from = &quick_;
  } else if (!slow_.empty() && slow_running_ < max_slow_probes_) {
    from = &slow_;
  } else {
    return std::nullopt;
  }
  Pending p = std::move(from->front());
  from->pop_front();
  if (p.slow) ++slow_running_;
  return p;
}

void StatusBroadcaster::RunProbes() {
  std::unique_lock<std::mutex> lock(mu_);
  while (std::optional<Pending> p = TakeLocked()) {
    lock.unlock();
    const bool slow = ProbeAndSend(*p);
    p->group.conns.clear();  // before the lock: the last reference may end a connection
    lock.lock();
    PrinterRecord& r = records_[p->group.key];
    r.probing = false;
    r.slow = slow;
    if (p->slow) --slow_running_;
    --p->round->left;
    cv_.notify_all();
  }
  --workers_;
}

bool StatusBroadcaster::ProbeAndSend(const Pending& p) {
  const std::chrono::steady_clock::time_point start = now_();
  const printer::PrinterStatus status = printers_.Probe(p.group.target);
  const bool slow = now_() - start > kSlowProbe;
  std::string signature = status.State;
  signature += '|';
  signature += status.Warning;
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    std::optional<std::string>& last = records_[p.group.key].last_sent;
    changed = last != signature;
    if (changed) last = std::move(signature);
  }
  // Only this printer's probe sends for it, and the next starts after this
  // send: its events go out in the order its probes saw the states.
  if (changed) SendToSubscribers(p.group, status);
  return slow;
}

void StatusBroadcaster::SendToSubscribers(const Group& g, const printer::PrinterStatus& status) {
  Json event = Json::object();
  event["event"] = "printer.status";
  event["status"] = printer::StatusToJson(status, g.key);
  event["key"] = g.key;
  auto text = std::make_shared<const std::string>(DumpCompact(event) + "\n");
  for (const auto& c : g.conns) {
    // Subscribing passes the gate, so this holds but for a filter that changed its mind.
    if (clients_.Hears(*c)) c->WriteText(text);
  }
}

}  // namespace corvane::server
