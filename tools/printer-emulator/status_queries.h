// Splits what a printer receives into ESC/POS real-time status queries
// (DLE EOT n) and the job's own bytes, across reads.
#pragma once

#include <functional>
#include <string>

namespace corvane::emulator {

class StatusQueries {
 public:
  // on_query is called with each query's n, in order with the data around it.
  explicit StatusQueries(std::function<void(int)> on_query) : on_query_(std::move(on_query)) {}
  // Moves one byte through the recogniser; job bytes are appended to data.
  void Feed(unsigned char c, std::string& data);
  // The sender is done: what looked like the start of a query was data.
  void End(std::string& data);

 private:
  std::function<void(int)> on_query_;
  std::string pending_;  // DLE or DLE EOT seen, waiting for the rest
};

}  // namespace corvane::emulator
