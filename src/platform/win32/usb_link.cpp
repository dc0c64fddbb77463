#include "platform/win32/usb_link.h"

#include <algorithm>
#include <thread>

#include "platform/win32/text.h"

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

// How long to wait before asking again when a read came back empty: the
// printer had nothing to say yet.
constexpr auto kReadAgain = 10ms;

// The printer was unplugged or switched off.
bool Unplugged(DWORD error) { return error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_GEN_FAILURE; }

}  // namespace

UsbLink::UsbLink(Handle printer, LinkTexts texts)
    : printer_(std::move(printer)),
      done_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      texts_(std::move(texts)) {}

UsbLink::Transfer UsbLink::Run(const std::function<BOOL(OVERLAPPED*)>& start, Clock::time_point deadline) {
  if (!done_) return {0, ERROR_INVALID_HANDLE, false};
  OVERLAPPED o{};
  o.hEvent = done_.get();
  ::ResetEvent(done_.get());
  if (!start(&o) && ::GetLastError() != ERROR_IO_PENDING) return {0, ::GetLastError(), false};
  // Completed at once or pending: the event is set when it is over.
  Transfer t;
  if (::WaitForSingleObject(done_.get(), MillisUntil(deadline)) != WAIT_OBJECT_0) {
    ::CancelIoEx(printer_.get(), &o);
    t.timed_out = true;
  }
  // Waits for the cancelled transfer to be over: its buffer is ours again.
  if (!::GetOverlappedResult(printer_.get(), &o, &t.bytes, TRUE)) {
    t.error = ::GetLastError();
    if (t.timed_out && t.error == ERROR_OPERATION_ABORTED) t.error = ERROR_SUCCESS;
  } else {
    // It completed before the cancel reached it.
    t.timed_out = false;
  }
  return t;
}

Status UsbLink::Write(std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 20));
    const Transfer t = Run(
        [&](OVERLAPPED* o) { return ::WriteFile(printer_.get(), data.data(), size, nullptr, o); }, deadline);
    if (t.error != ERROR_SUCCESS) return Error{texts_.gone, ErrorCause::kNotFound};
    data.remove_prefix(t.bytes);
    if (!data.empty() && (t.timed_out || Clock::now() >= deadline)) return MakeError(texts_.held);
  }
  return Status::Ok();
}

Result<unsigned char> UsbLink::ReadByte(Clock::time_point deadline) {
  for (;;) {
    unsigned char b = 0;
    const Transfer t =
        Run([&](OVERLAPPED* o) { return ::ReadFile(printer_.get(), &b, 1, nullptr, o); }, deadline);
    if (Unplugged(t.error)) return Error{texts_.gone, ErrorCause::kNotFound};
    if (t.error != ERROR_SUCCESS) return MakeError(texts_.name + ": " + SystemErrorText(t.error));
    if (t.bytes == 1) return b;
    if (t.timed_out || Clock::now() >= deadline) return MakeError(texts_.name + ": sin respuesta");
    std::this_thread::sleep_for(std::min<Clock::duration>(kReadAgain, deadline - Clock::now()));
  }
}

Status UsbLink::Drain(Clock::time_point) { return Status::Ok(); }

Status UsbLink::EndSending(Clock::duration, Clock::duration) { return Status::Ok(); }

}  // namespace corvane::platform
