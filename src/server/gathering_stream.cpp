/*
 * Sends gathered bytes one socket write at a time. New bytes collect in pending while flight is
 * being written; Written then completes the waiters and starts the next flight if one is due.
 * Completion handlers share the State, which therefore outlives the stream.
 */
#include "server/gathering_stream.h"

#include <boost/asio/write.hpp>

namespace corvane::server {

namespace asio = boost::asio;

GatheringStream::GatheringStream(Socket socket)
    : socket_(std::move(socket)), state_(std::make_shared<State>()) {
  state_->socket = &socket_;
}

// Writes still on their way finish without anybody to tell.
GatheringStream::~GatheringStream() { state_->socket = nullptr; }

void GatheringStream::Flush() {
  State& s = *state_;
  s.gathering = false;
  // A write under way is left alone: with gathering off, Written sends the rest when it ends.
  if (!s.writing && !s.pending.empty() && !s.failed) StartFlight(state_);
}

std::optional<std::chrono::steady_clock::time_point> GatheringStream::WritingSince() const {
  if (!state_->writing) return std::nullopt;
  return state_->writing_since;
}

void GatheringStream::StartWriting(State& s) {
  s.writing = true;
  s.writing_since = std::chrono::steady_clock::now();
  ++s.socket_writes;
}

void GatheringStream::StartFlight(const std::shared_ptr<State>& state) {
  State& s = *state;
  s.flight.swap(s.pending);
  s.pending.clear();
  s.flying.swap(s.waiting);
  StartWriting(s);
  // The handler's hold on state keeps the flight buffer alive until the write ends.
  asio::async_write(*s.socket, asio::buffer(s.flight),
                    [state](ErrorCode ec, std::size_t) { Written(state, ec); });
}

void GatheringStream::Written(const std::shared_ptr<State>& state, ErrorCode ec) {
  State& s = *state;
  s.writing = false;
  s.flight.clear();
  if (s.socket == nullptr) return;
  std::vector<std::unique_ptr<Waiter>> done;
  done.swap(s.flying);
  if (ec && !s.failed) {
    // Nothing more reaches the peer: whatever waits is told so.
    s.failed = ec;
    s.pending.clear();
    // Added after those in flight, so completions keep the order of the writes.
    for (auto& w : s.waiting) done.push_back(std::move(w));
    s.waiting.clear();
  }
  // Complete posts the handlers, so none runs in this loop and starts a write.
  for (auto& w : done) w->Complete(s.socket->get_executor(), s.failed);
  // In a burst, 10 KiB pending with no waiter stays gathered; a waiter or 64 KiB sends it.
  const bool due = !s.gathering || !s.waiting.empty() || s.pending.size() >= kGatherLimit;
  if (!s.failed && !s.pending.empty() && due) StartFlight(state);
}

}  // namespace corvane::server
