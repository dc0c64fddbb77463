// A DevTools protocol client over a browser's message pipe: JSON messages, each
// ended by a NUL byte, answered by id; events may arrive at any time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "util/json.h"
#include "util/result.h"

namespace corvane::html {

using SteadyTime = std::chrono::steady_clock::time_point;

// The largest message we accept from the browser; a 4096 × 6000 screenshot in
// Base64 stays well under it.
inline constexpr std::size_t kMaxDevToolsMessage = 128u << 20;

class DevTools {
 public:
  // Takes the browser over and starts reading its messages on a thread of its own.
  explicit DevTools(std::unique_ptr<platform::PipedProcess> browser);
  // Stops the browser: asks it to close, then kills it after grace.
  ~DevTools();
  DevTools(const DevTools&) = delete;
  DevTools& operator=(const DevTools&) = delete;

  // Sends method with params (to the page of session_id when it is not empty)
  // and waits for its answer until deadline. Returns the answer's result, or
  // the protocol's error text, or an error when the deadline passes or the
  // browser is gone. Any thread may call; calls run side by side.
  Result<Json> Call(const std::string& method, Json params, const std::string& session_id,
                    SteadyTime deadline);

  // A call in two halves, so that others can be sent while it is under way:
  // Start sends it and gives its id, Await waits for that id's answer as Call
  // does. Every started call must be awaited, or its answer is kept until the
  // browser goes.
  Result<std::int64_t> Start(const std::string& method, Json params, const std::string& session_id);
  Result<Json> Await(std::int64_t id, const std::string& method, SteadyTime deadline);
  // Gives up on a started call: its answer is dropped, now or when it comes.
  void Forget(std::int64_t id);

  // Sends method with params without waiting for its answer, which is dropped.
  // Fails only when the browser is gone.
  Status Post(const std::string& method, Json params, const std::string& session_id);

  // Events are kept for the sessions being watched, from Watch to Unwatch.
  void Watch(const std::string& session_id);
  void Unwatch(const std::string& session_id);
  // Waits until deadline for an event named method on a watched session (one
  // that arrived since Watch counts). Fails when the browser is gone.
  Status WaitEvent(const std::string& session_id, const std::string& method, SteadyTime deadline);

  // False once the browser has closed its pipe or sent something unreadable.
  bool Alive();
  // Asks the browser to close and waits at most grace before killing it.
  void Close(std::chrono::milliseconds grace);
  long BrowserId() const;

 private:
  void ReadLoop();
  void Deliver(std::string_view message);
  void MarkDead(const std::string& why);
  // Writes one message with a fresh id; waited marks the id as awaited.
  Result<std::int64_t> Send(const std::string& method, Json params, const std::string& session_id,
                            bool waited);

  std::unique_ptr<platform::PipedProcess> browser_;
  std::mutex write_mu_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::int64_t next_id_ = 0;
  std::map<std::int64_t, Json> answers_;                      // answers not yet taken by their caller
  std::set<std::int64_t> waiting_;                            // ids whose caller still waits
  std::map<std::string, std::multiset<std::string>> events_;  // watched sessions' event names
  std::string dead_;                                          // why the browser is gone; empty while it lives
  bool stopping_ = false;
  std::thread reader_;
};

}  // namespace corvane::html
