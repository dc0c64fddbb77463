/*
 * Runs each host lookup on a detached thread and lets callers wait for it only until their
 * deadline. Lookup finds or creates the entry for the host, then sleeps on a condition variable
 * until the thread stores its answer. One mutex guards both the map of running lookups and the
 * entries' contents, and shared ownership keeps them alive for whichever side finishes last.
 */
#include "printer/name_lookups.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace corvane::printer {

namespace {

struct Pending {
  bool done = false;
  std::optional<Result<NameLookups::Addresses>> answer;
};

}  // namespace

struct NameLookups::State {
  explicit State(Resolver r) : resolver(std::move(r)) {}
  const Resolver resolver;
  std::mutex mu;
  std::condition_variable cv;
  // An entry exists only while its thread runs; answers are not cached.
  std::map<std::string, std::shared_ptr<Pending>> running;  // by host name
};

NameLookups::NameLookups(Resolver resolver) : state_(std::make_shared<State>(std::move(resolver))) {}

std::optional<Result<NameLookups::Addresses>> NameLookups::Lookup(const std::string& host,
                                                                  Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(state_->mu);
  std::shared_ptr<Pending>& slot = state_->running[host];
  if (slot == nullptr) {
    auto pending = std::make_shared<Pending>();
    try {
      // The thread holds its own references to the state and the entry, so it touches neither the
      // NameLookups object nor the caller's stack.
      std::thread([state = state_, pending, host] {
        Result<Addresses> answer = MakeError("error desconocido");
        try {
          answer = state->resolver(host);
        } catch (const std::exception& e) {
          answer = MakeError(e.what());
        }
        std::lock_guard<std::mutex> lock(state->mu);
        pending->answer = std::move(answer);
        pending->done = true;
        // Waiters keep their own pointer to the entry, so removing it loses no answer; the next
        // Lookup of this host starts afresh.
        state->running.erase(host);
        state->cv.notify_all();
      }).detach();
    } catch (const std::exception& e) {
      // Otherwise the empty slot made above would stay and count as in flight.
      state_->running.erase(host);
      return Result<Addresses>(MakeError(std::string("no se pudo buscar el nombre: ") + e.what()));
    }
    slot = pending;
  }
  // A copy, because waiting releases the mutex and the thread may then erase the map entry that
  // slot refers to.
  const std::shared_ptr<Pending> pending = slot;
  if (!state_->cv.wait_until(lock, deadline, [&] { return pending->done; })) return std::nullopt;
  return pending->answer;
}

std::size_t NameLookups::in_flight() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->running.size();
}

NameLookups& SystemNameLookups() {
  // Never destroyed: lookup threads may still be running at exit.
  static NameLookups* lookups =
      new NameLookups([](const std::string& host) -> Result<NameLookups::Addresses> {
        namespace asio = boost::asio;
        boost::system::error_code ec;
        asio::io_context io(1);
        asio::ip::tcp::resolver resolver(io);
        NameLookups::Addresses addresses;
        for (const auto& entry : resolver.resolve(host, "0", asio::ip::tcp::resolver::numeric_service, ec)) {
          addresses.push_back(entry.endpoint().address());
        }
        if (ec) return MakeError(ec.message());
        if (addresses.empty())
          return MakeError(boost::system::error_code(asio::error::host_not_found).message());
        return addresses;
      });
  return *lookups;
}

}  // namespace corvane::printer
