/*
 * Holds back a possible query prefix in pending_ until the next byte settles it; End releases one
 * that never completed.
 */
#include "printer-emulator/status_queries.h"

namespace corvane::emulator {
namespace {

constexpr unsigned char kDle = 0x10;
constexpr unsigned char kEot = 0x04;

}  // namespace

void StatusQueries::Feed(unsigned char c, std::string& data) {
  if (pending_.size() == 2) {
    pending_.clear();
    on_query_(c);
    return;
  }
  if (pending_.size() == 1 && c == kEot) {
    pending_ += static_cast<char>(c);
    return;
  }
  // After DLE DLE, the first becomes data and the second may still open a query.
  data += pending_;
  pending_.clear();
  if (c == kDle) {
    pending_ += static_cast<char>(c);
  } else {
    data += static_cast<char>(c);
  }
}

void StatusQueries::End(std::string& data) {
  data += pending_;
  pending_.clear();
}

}  // namespace corvane::emulator
