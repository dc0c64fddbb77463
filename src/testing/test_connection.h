// A connection without a network, for unit tests: it keeps what it is sent.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "server/connection.h"

namespace corvane::testing {

// The sent texts and the accept flag share one mutex, so a test can look at them while another
// thread writes.
class TestConnection final : public server::Connection {
 public:
  explicit TestConnection(std::string origin = "", std::string nonce = "00112233445566778899aabbccddeeff")
      : server::Connection(std::move(origin), std::move(nonce)) {}

  // The text is kept even when accept_ is false, so a refused message still shows in sent().
  bool WriteText(std::shared_ptr<const std::string> text) override {
    std::lock_guard<std::mutex> lock(mu_);
    sent_.push_back(*text);
    return accept_;
  }

  // Returns a copy, which the caller can walk without the lock.
  std::vector<std::string> sent() {
    std::lock_guard<std::mutex> lock(mu_);
    return sent_;
  }
  void set_accept(bool accept) {
    std::lock_guard<std::mutex> lock(mu_);
    accept_ = accept;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> sent_;
  bool accept_ = true;
};

}  // namespace corvane::testing
