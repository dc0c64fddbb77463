#include "platform/posix/cups_state.h"

#include <cstdint>

namespace corvane::platform {
namespace {

namespace bits = spooler_bits;

constexpr int kStopped = 5;

// The printer-state-reasons keywords (RFC 8011, 5.4.12) that name a condition
// the status table knows, with the bit each sets. They count whatever their
// severity suffix: CUPS backends report a printer that stopped answering as
// "offline-report", and lpadmin sets bare keywords such as "media-jam".
// Any other keyword sets the error bit when it ends in "-error"; with
// "-warning", "-report" or no suffix ("connecting-to-device",
// "cups-waiting-for-job-completed") it is information and sets nothing.
struct ReasonBit {
  std::string_view keyword;
  std::uint32_t bit;
};
// clang-format off
constexpr ReasonBit kReasonBits[] = {
    {"offline", bits::kOffline},
    {"media-empty", bits::kPaperOut},
    {"media-needed", bits::kPaperOut},
    {"door-open", bits::kDoorOpen},
    {"cover-open", bits::kDoorOpen},
    {"media-jam", bits::kPaperJam},
    {"paused", bits::kPaused},      // a stopped queue (cupsdisable)
    {"media-low", bits::kTonerLow},  // the warning bit, read as "paper_low"
};
// clang-format on

constexpr std::string_view kSuffixes[] = {"-error", "-warning", "-report"};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Sets the bits of one reason keyword.
void Apply(std::string_view reason, SpoolerState& st) {
  std::string_view keyword = reason;
  std::string_view suffix;
  for (std::string_view s : kSuffixes) {
    if (reason.size() > s.size() && reason.ends_with(s)) {
      keyword = reason.substr(0, reason.size() - s.size());
      suffix = s;
      break;
    }
  }
  for (const ReasonBit& r : kReasonBits) {
    if (keyword == r.keyword) {
      st.status |= r.bit;
      return;
    }
  }
  if (suffix == "-error") st.status |= bits::kError;
}

}  // namespace

SpoolerState StateFromIpp(int printer_state, std::string_view reasons) {
  SpoolerState st;
  if (printer_state == kStopped) st.status |= bits::kPaused;
  while (!reasons.empty()) {
    const std::size_t comma = reasons.find(',');
    Apply(Trim(reasons.substr(0, comma)), st);
    if (comma == std::string_view::npos) break;
    reasons.remove_prefix(comma + 1);
  }
  return st;
}

}  // namespace corvane::platform
