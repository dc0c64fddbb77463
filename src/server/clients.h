// The set of live connections (clients) and the broadcast of events to them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "server/connection.h"
#include "util/json.h"

namespace corvane::server {

// Whether a connection may hear events now: job events tell what a shop
// prints and where, so a page nobody allowed hears none.
using EventFilter = std::function<bool(const Connection& conn)>;

class Clients {
 public:
  // Installs the filter of every event sent through Hears. Without one every
  // connection hears every event. REQUIRES: no connection added yet.
  void SetEventFilter(EventFilter filter) { filter_ = std::move(filter); }
  // Whether conn may be sent an event now. Once it may, it may for good.
  bool Hears(Connection& conn) const;

  void Add(std::shared_ptr<Connection> conn);
  void Remove(const Connection* conn);
  // The live connections at this moment.
  std::vector<std::shared_ptr<Connection>> Snapshot();
  // Calls fn for each live connection while holding the set's lock. fn may
  // take a connection's smu, and nothing else.
  void ForEachLocked(const std::function<void(const std::shared_ptr<Connection>&)>& fn);

  // broadcast: sends event to every live connection that Hears it. Never
  // waits for a connection; a connection that cannot take it misses it.
  void Broadcast(const Json& event);

 private:
  EventFilter filter_;
  std::mutex mu_;
  std::map<const Connection*, std::shared_ptr<Connection>> conns_;
};

}  // namespace corvane::server
