/*
 * Keeps the printers each connection watches and reports their status changes. Subscribe swaps a
 * connection's subs under its smu; Tick reads them under the same lock, groups connections by
 * target key, probes once per group and writes to its members. last_sent_ is used by Tick alone,
 * without a lock, while mu_ guards stopping_.
 */
#include "server/subscriptions.h"

#include <memory>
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

StatusBroadcaster::StatusBroadcaster(Clients& clients, printer::Printers& printers)
    : clients_(clients), printers_(printers) {}

StatusBroadcaster::~StatusBroadcaster() {
  {
    // Set under mu_ so the loop cannot miss it between its check and its wait; mu_ is released
    // before the join because the loop needs it to leave.
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void StatusBroadcaster::Start(std::chrono::milliseconds period) {
  thread_ = std::thread([this, period] { Loop(period); });
}

void StatusBroadcaster::Loop(std::chrono::milliseconds period) {
  using Clock = std::chrono::steady_clock;
  // Ticks fall due on the grid start + k * period, as from a ticker that
  // holds one tick while the previous one is being worked on.
  Clock::time_point due = Clock::now() + period;
  bool pending = false;
  while (true) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (pending ? stopping_ : cv_.wait_until(lock, due, [&] { return stopping_; })) return;
    }
    Tick();
    const Clock::time_point now = Clock::now();
    Clock::time_point next = due + period;
    pending = next <= now;
    if (pending) {
      // The tick at next waited and runs at once; those after it until now
      // are dropped, and the one after now is the next to fall due.
      next += ((now - next) / period + 1) * period;
    }
    due = next;
  }
}

void StatusBroadcaster::Tick() {
  struct Group {
    target::PrintTarget target;  // as the first subscriber visited gave it
    std::vector<std::shared_ptr<Connection>> conns;
  };
  std::vector<Group> groups;
  std::map<std::string, std::size_t> index;
  clients_.ForEachLocked([&](const std::shared_ptr<Connection>& c) {
    std::lock_guard<std::mutex> lock(c->smu);
    for (const auto& [key, target] : c->subs) {
      auto [it, added] = index.emplace(key, groups.size());
      if (added) groups.push_back({target, {}});
      groups[it->second].conns.push_back(c);
    }
  });
  for (const auto& [key, i] : index) {
    const Group& g = groups[i];
    // Probed after the client locks are released, so a slow printer does not hold up Subscribe;
    // the shared_ptrs in conns keep the connections alive meanwhile.
    const printer::PrinterStatus status = printers_.Probe(g.target);
    std::string signature = status.State;
    signature += '|';
    signature += status.Warning;
    // A key's first status is always sent. Later, "ok|" becoming "ok|paper_low" is sent, while a
    // new detail leaves the signature equal.
    auto [it, added] = last_sent_.emplace(key, signature);
    if (!added) {
      if (it->second == signature) continue;
      it->second = signature;
    }
    Json event = Json::object();
    event["event"] = "printer.status";
    event["status"] = printer::StatusToJson(status);
    auto text = std::make_shared<const std::string>(DumpCompact(event) + "\n");
    // The subscribers share one string, and a refused write is ignored so the others still get
    // theirs.
    for (const auto& c : g.conns) c->WriteText(text);
  }
}

}  // namespace corvane::server
