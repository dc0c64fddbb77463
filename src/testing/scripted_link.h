// A printer's link for unit tests: it answers status queries from a table,
// keeps every other byte written, and can be made to hold its line or to
// fail a write as an unplugged device does.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_link.h"
#include "util/result.h"

namespace corvane::testing {

class ScriptedLink final : public platform::ByteLink {
 public:
  explicit ScriptedLink(std::map<unsigned char, unsigned char> answers = {}) : answers_(std::move(answers)) {}

  bool held = false;        // nothing written leaves: Drain and EndSending time out
  std::size_t fail_at = 0;  // when not 0, the write that would pass this many job bytes fails
  std::string written;      // job bytes, queries apart

  Status Write(std::string_view data, Clock::time_point) override {
    if (data.size() == 3 && data[0] == 0x10 && data[1] == 0x04) {
      asked_.push_back(static_cast<unsigned char>(data[2]));
      auto it = answers_.find(static_cast<unsigned char>(data[2]));
      if (it != answers_.end() && !held) pending_.push_back(it->second);
      return Status::Ok();
    }
    if (fail_at != 0 && written.size() + data.size() > fail_at) return MakeError("se desconectó");
    written += data;
    ++writes_;
    return Status::Ok();
  }
  Status Drain(Clock::time_point) override {
    return held ? Status(MakeError("tiempo de espera agotado")) : Status::Ok();
  }
  Result<unsigned char> ReadByte(Clock::time_point) override {
    if (pending_.empty()) return MakeError("tiempo de espera agotado");
    const unsigned char b = pending_.front();
    pending_.erase(pending_.begin());
    return b;
  }
  Status EndSending(Clock::duration, Clock::duration) override {
    ended_ = true;
    return held ? Status(MakeError("tiempo de espera agotado")) : Status::Ok();
  }

  const std::vector<unsigned char>& asked() const { return asked_; }
  int writes() const { return writes_; }
  bool ended() const { return ended_; }

 private:
  std::map<unsigned char, unsigned char> answers_;
  std::vector<unsigned char> pending_;
  std::vector<unsigned char> asked_;
  int writes_ = 0;
  bool ended_ = false;
};

// Hands every call to a link the test keeps, so that it can be looked at
// once whoever opened it is done.
class BorrowedLink final : public platform::ByteLink {
 public:
  explicit BorrowedLink(platform::ByteLink& link) : link_(link) {}
  Status Write(std::string_view data, Clock::time_point deadline) override {
    return link_.Write(data, deadline);
  }
  Status Drain(Clock::time_point deadline) override { return link_.Drain(deadline); }
  Result<unsigned char> ReadByte(Clock::time_point deadline) override { return link_.ReadByte(deadline); }
  Status EndSending(Clock::duration settle, Clock::duration grace) override {
    return link_.EndSending(settle, grace);
  }

 private:
  platform::ByteLink& link_;
};

}  // namespace corvane::testing
