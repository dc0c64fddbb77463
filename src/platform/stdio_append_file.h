// An AppendFile over a C stream, flushed after each append; both systems open
// the stream their own way.
#pragma once

#include <cstdio>
#include <string_view>

#include "platform/env.h"

namespace corvane::platform {

class StdioAppendFile final : public AppendFile {
 public:
  // Takes f, which it closes.
  explicit StdioAppendFile(std::FILE* f) : f_(f) {}
  ~StdioAppendFile() override { std::fclose(f_); }
  StdioAppendFile(const StdioAppendFile&) = delete;
  StdioAppendFile& operator=(const StdioAppendFile&) = delete;
  void Append(std::string_view data) override {
    std::fwrite(data.data(), 1, data.size(), f_);
    std::fflush(f_);
  }

 private:
  std::FILE* const f_;
};

}  // namespace corvane::platform
