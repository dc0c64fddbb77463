// Printer status subscriptions: printers.subscribe and the status broadcaster.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "printer/printers.h"
#include "server/clients.h"
#include "server/connection.h"

namespace corvane::server {

// printers.subscribe: params {printers: [target, ...]} replaces the
// connection's whole set of subscriptions; targets with the same key count
// once (the later one). Result true. Unreadable params change nothing.
Result<Json> Subscribe(Connection& conn, std::string_view params);

// The status broadcaster: every period, it probes each printer that some connection
// subscribes to, once, and sends {"event":"printer.status","status":...} to its
// subscribers when its state or warning differs from what was last sent for it.
class StatusBroadcaster {
 public:
  // clients and printers must outlive the broadcaster.
  StatusBroadcaster(Clients& clients, printer::Printers& printers);
  // Stops the loop and waits for the tick in progress.
  ~StatusBroadcaster();
  StatusBroadcaster(const StatusBroadcaster&) = delete;
  StatusBroadcaster& operator=(const StatusBroadcaster&) = delete;

  // Starts the loop on a thread of its own; the first tick comes one period
  // later. A tick that falls due while one runs waits; further ones are dropped.
  void Start(std::chrono::milliseconds period = std::chrono::seconds(5));

  // One tick. Only the loop's thread (or a test without a loop) calls it.
  void Tick();

 private:
  void Loop(std::chrono::milliseconds period);

  Clients& clients_;
  printer::Printers& printers_;
  // Target key to "<state>|<warning>" of the last status sent for it.
  std::map<std::string, std::string> last_sent_;

  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace corvane::server
