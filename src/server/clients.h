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

class Clients {
 public:
  void Add(std::shared_ptr<Connection> conn);
  void Remove(const Connection* conn);
  // The live connections at this moment.
  std::vector<std::shared_ptr<Connection>> Snapshot();
  // Calls fn for each live connection while holding the set's lock. fn may
  // take a connection's smu, and nothing else.
  void ForEachLocked(const std::function<void(const std::shared_ptr<Connection>&)>& fn);

  // broadcast: sends event to every live connection. Never waits for a
  // connection; a connection that cannot take it misses it.
  void Broadcast(const Json& event);

 private:
  std::mutex mu_;
  std::map<const Connection*, std::shared_ptr<Connection>> conns_;
};

}  // namespace corvane::server
