#include "platform/win32/com_link.h"

#include <algorithm>
#include <thread>

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

// How often the output queue is looked at while it drains: the driver has no
// wake-up for it.
constexpr auto kQueueLook = 2ms;

// A read or write that ran out of its COMMTIMEOUTS: drivers end it with what
// went and success, or with one of these.
bool TimedOut(DWORD error) { return error == ERROR_TIMEOUT || error == ERROR_SEM_TIMEOUT; }

}  // namespace

ComLink::~ComLink() {
  // What a held line did not take is dropped, not left to the driver.
  if (Queued().value_or(0) > 0) ::PurgeComm(port_.get(), PURGE_TXABORT | PURGE_TXCLEAR);
}

Error ComLink::Gone() const { return Error{texts_.gone, ErrorCause::kNotFound}; }

bool ComLink::SetTimeouts(const COMMTIMEOUTS& timeouts) {
  COMMTIMEOUTS t = timeouts;
  return ::SetCommTimeouts(port_.get(), &t) != 0;
}

std::optional<DWORD> ComLink::Queued() {
  DWORD errors = 0;
  COMSTAT stat{};
  if (!::ClearCommError(port_.get(), &errors, &stat)) return std::nullopt;
  return stat.cbOutQue;
}

Status ComLink::Write(std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    const DWORD left = MillisUntil(deadline);
    if (left == 0) return MakeError(texts_.held);
    // The write ends once all of it is with the driver, or when left runs out
    // with what went.
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.WriteTotalTimeoutConstant = left;
    if (!SetTimeouts(t)) return Gone();
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 20));
    if (!::WriteFile(port_.get(), data.data(), size, &written, nullptr) && !TimedOut(::GetLastError()))
      return Gone();
    data.remove_prefix(written);
  }
  return Status::Ok();
}

Result<unsigned char> ComLink::ReadByte(Clock::time_point deadline) {
  for (;;) {
    const DWORD left = MillisUntil(deadline);
    if (left == 0) return MakeError(texts_.name + ": sin respuesta");
    // A byte already there comes at once; else the first to arrive, or none
    // within left.
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = left;
    if (!SetTimeouts(t)) return Gone();
    unsigned char b = 0;
    DWORD got = 0;
    if (!::ReadFile(port_.get(), &b, 1, &got, nullptr) && !TimedOut(::GetLastError())) return Gone();
    if (got == 1) return b;
  }
}

Status ComLink::Drain(Clock::time_point deadline) { return Settle(deadline, Clock::duration::zero()); }

Status ComLink::EndSending(Clock::duration settle, Clock::duration) {
  return Settle(Clock::now() + settle, settle);
}

Status ComLink::Settle(Clock::time_point deadline, Clock::duration extend) {
  for (std::optional<DWORD> last = Queued();;) {
    // A port that went away (a USB adapter pulled out) answers no more.
    if (!last) return Gone();
    if (*last == 0) return Status::Ok();
    if (Clock::now() >= deadline) return MakeError(texts_.held);
    std::this_thread::sleep_for(kQueueLook);
    const std::optional<DWORD> queued = Queued();
    if (queued && *queued < *last && extend > Clock::duration::zero()) deadline = Clock::now() + extend;
    last = queued;
  }
}

}  // namespace corvane::platform
