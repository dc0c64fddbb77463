// Printer status subscriptions: printers.subscribe and the status broadcaster.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printer/printers.h"
#include "server/clients.h"
#include "server/connection.h"
#include "server/worker_pool.h"
#include "util/periodic.h"

namespace corvane::server {

// printers.subscribe: params {printers: [target, ...]} replaces the
// connection's whole set of subscriptions; targets with the same key count
// once (the later one). Result true. Unreadable params change nothing.
Result<Json> Subscribe(Connection& conn, std::string_view params);

// Status probes that run at once: enough that 80 printers that never answer
// (about 1.5 s a probe) are all probed within one 5-second round, few enough
// that a page subscribing to hundreds of them does not make a thread each.
inline constexpr std::size_t kMaxStatusProbes = 32;

// The status broadcaster: every period, it probes each printer that some connection
// subscribes to, once, and sends {"event":"printer.status","status":...} to its
// subscribers when its state or warning differs from what was last sent for it.
//
// Printers are probed independently: a round starts their probes on threads
// made as needed, at most max_probes at once, and each result is compared and
// sent as soon as its probe ends. A printer whose last probe is still waiting
// or running is left out of the round. Printers whose last probe was quick
// (or that were never probed) take free slots before slow ones, and slow ones
// never hold the last eighth of the slots, so a printer that answers is never
// kept waiting behind printers that do not.
class StatusBroadcaster {
 public:
  using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

  // clients and printers must outlive the broadcaster; now times the probes.
  StatusBroadcaster(Clients& clients, printer::Printers& printers, std::size_t max_probes = kMaxStatusProbes,
                    SteadyNow now = std::chrono::steady_clock::now);
  // Stops the loop and waits for the probes under way; those still waiting
  // for a slot are dropped.
  ~StatusBroadcaster();
  StatusBroadcaster(const StatusBroadcaster&) = delete;
  StatusBroadcaster& operator=(const StatusBroadcaster&) = delete;

  // Starts the loop on a thread of its own; the first round comes one period
  // later, the next ones on the grid start + k * period, whatever the probes
  // of earlier rounds still do (see Periodic).
  void Start(std::chrono::milliseconds period = std::chrono::seconds(5));

  // One round: starts its probes and returns at once.
  void StartTick();
  // One round, returning once every probe it started has ended and its
  // events are sent (probes of earlier rounds may still run). For tests.
  void Tick();

 private:
  // A printer and the connections that subscribed to it when its round started.
  struct Group {
    std::string key;
    target::PrintTarget target;  // as the first subscriber visited gave it
    std::vector<std::shared_ptr<Connection>> conns;
  };
  // The probes of one round not yet ended; guarded by mu_.
  struct Round {
    std::size_t left = 0;
  };
  struct Pending {
    Group group;
    std::shared_ptr<Round> round;
    bool slow;  // the printer's last probe was slow
  };
  // What the broadcaster knows of a printer; guarded by mu_.
  struct PrinterRecord {
    std::optional<std::string> last_sent;  // "<state>|<warning>" of the last event
    bool probing = false;                  // waiting for a slot or being probed
    bool slow = false;                     // its last probe took long
  };

  std::shared_ptr<Round> StartRound();
  // The subscribed printers by key, each with its subscribers.
  std::vector<Group> Subscribed();
  void StartWorkersLocked();            // REQUIRES: mu_ held
  std::optional<Pending> TakeLocked();  // REQUIRES: mu_ held
  // A worker: runs probes one after another while there is one it may start.
  void RunProbes();
  // Probes p's printer and sends a change; returns whether the probe was slow.
  bool ProbeAndSend(const Pending& p);
  // Every event to a printer's subscribers goes out here.
  void SendToSubscribers(const Group& g, const printer::PrinterStatus& status);

  Clients& clients_;
  printer::Printers& printers_;
  const std::size_t max_probes_;
  const std::size_t max_slow_probes_;
  const SteadyNow now_;

  std::mutex mu_;
  std::condition_variable cv_;  // a round's probe ended
  bool stopping_ = false;
  std::map<std::string, PrinterRecord> records_;  // by target key
  // Printers waiting for a slot, in the order their rounds listed them.
  std::deque<Pending> quick_;
  std::deque<Pending> slow_;
  std::size_t workers_ = 0;       // running RunProbes, or posted to
  std::size_t slow_running_ = 0;  // probes running of printers that were slow
  WorkerPool pool_;               // the workers' threads
  Periodic loop_;                 // starts the rounds
};

}  // namespace corvane::server
