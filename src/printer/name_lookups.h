// Host-name lookups bounded in time and in threads.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace corvane::printer {

// A lookup through the system's resolver can hang (a name server that does
// not answer) and cannot be cancelled, so each runs on a thread of its own
// that the caller stops waiting for at its deadline. At most one lookup per
// host name is in flight: callers asking for a name meanwhile share its
// answer, so repeated attempts on an unreachable name never pile up threads.
class NameLookups {
 public:
  using Addresses = std::vector<boost::asio::ip::address>;
  using Resolver = std::function<Result<Addresses>(const std::string& host)>;
  using Clock = std::chrono::steady_clock;

  explicit NameLookups(Resolver resolver);
  NameLookups(const NameLookups&) = delete;
  NameLookups& operator=(const NameLookups&) = delete;

  // The addresses of host, or its lookup's error; nothing when the deadline
  // passed first (the lookup goes on for the next caller). A thread that
  // cannot be started is an error, not a crash.
  std::optional<Result<Addresses>> Lookup(const std::string& host, Clock::time_point deadline);

  // Lookups running now (tests).
  std::size_t in_flight() const;

 private:
  struct State;
  std::shared_ptr<State> state_;  // shared with the lookup threads, which may outlive this
};

// The process's lookups, through the system resolver.
NameLookups& SystemNameLookups();

}  // namespace corvane::printer
