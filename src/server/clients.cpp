/*
 * Keeps the live connections in a map under one mutex and sends events to those allowed to hear
 * them. Broadcast works on a Snapshot, so the filter and the writes run without the lock.
 */
#include "server/clients.h"

namespace corvane::server {

void Clients::Add(std::shared_ptr<Connection> conn) {
  std::lock_guard<std::mutex> lock(mu_);
  const Connection* key = conn.get();
  conns_.emplace(key, std::move(conn));
}

void Clients::Remove(const Connection* conn) {
  std::lock_guard<std::mutex> lock(mu_);
  conns_.erase(conn);
}

std::vector<std::shared_ptr<Connection>> Clients::Snapshot() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::shared_ptr<Connection>> out;
  out.reserve(conns_.size());
  // Copying the shared_ptr keeps a connection alive for the caller even if Remove drops it
  // meanwhile.
  for (const auto& entry : conns_) out.push_back(entry.second);
  return out;
}

void Clients::ForEachLocked(const std::function<void(const std::shared_ptr<Connection>&)>& fn) {
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& entry : conns_) fn(entry.second);
}

bool Clients::Hears(Connection& conn) const {
  if (conn.hears_events) return true;
  if (filter_ && !filter_(conn)) return false;
  // Latched, so later events skip the filter even if its answer would change.
  conn.hears_events = true;
  return true;
}

void Clients::Broadcast(const Json& event) {
  // Serialised once; every connection queues the same text.
  auto text = std::make_shared<const std::string>(DumpCompact(event) + "\n");
  for (const auto& c : Snapshot()) {
    if (Hears(*c)) c->WriteText(text);
  }
}

}  // namespace corvane::server
