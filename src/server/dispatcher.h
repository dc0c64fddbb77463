// Dispatcher::Handle runs one request's method, behind the origin gate where it applies.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/log.h"
#include "server/connection.h"
#include "server/envelope.h"
#include "server/method_table.h"

namespace corvane::server {

// The origin gate: succeeds when the connection may call gated methods.
using GateFn = std::function<Status(Connection& conn)>;

inline constexpr char kOutOfMemory[] = "memoria insuficiente para atender la petición";

class Dispatcher {
 public:
  // methods run behind the gate, ungated ones (auth, access.state) without
  // it. Both tables and log must outlive the dispatcher.
  Dispatcher(const MethodTable& methods, GateFn gate, const MethodTable& ungated, platform::Logger& log);

  // The port getVersion reports; set once the listener is bound, before
  // any connection is served.
  void SetPort(int port);

  // Whether Serve answers call itself, at once: getVersion, which passes
  // without the gate and never blocks, so that it may be served on the I/O
  // thread.
  static bool AnswersAtOnce(std::string_view call);

  // Handles req and returns the reply text. getVersion is answered at once
  // and the ungated methods run without the gate; every other call, even one
  // no method answers to, passes the gate first, then is looked up. A failure is logged
  // as "<call> -> error: <message>", both values made safe for one log line.
  // Memory running out while the method runs fails this request only, with
  // kOutOfMemory.
  std::string Serve(Connection& conn, const Request& req) const;

 private:
  // An ungated method, or the gate and then the method called.
  Result<Json> Handle(Connection& conn, std::string_view call, std::string_view params) const;
  Result<Json> HandleWithin(Connection& conn, std::string_view call, std::string_view params) const;

  const MethodTable& methods_;
  GateFn gate_;
  const MethodTable& ungated_;
  platform::Logger& log_;
  std::string version_text_;  // the getVersion result, written out once
};

}  // namespace corvane::server
