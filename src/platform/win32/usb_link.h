// A ByteLink over a USB printer opened through usbprint.sys's interface, with
// overlapped I/O: each read and write is waited for until its deadline, then
// cancelled.
//
// No USB printer nor usbprint.sys is at hand where this is built and tested
// (wine has neither): this follows Microsoft's documentation of overlapped
// I/O, and its tests run it over a named pipe opened the same way, not a
// device.
#pragma once

#include <functional>

#include "platform/byte_link.h"
#include "platform/win32/device_link.h"
#include "platform/win32/handle.h"

namespace corvane::platform {

class UsbLink final : public ByteLink {
 public:
  // printer: opened with FILE_FLAG_OVERLAPPED.
  UsbLink(Handle printer, LinkTexts texts);
  UsbLink(const UsbLink&) = delete;
  UsbLink& operator=(const UsbLink&) = delete;

  Status Write(std::string_view data, Clock::time_point deadline) override;
  // Every write has completed when Write returns: nothing is left to drain.
  Status Drain(Clock::time_point deadline) override;
  Result<unsigned char> ReadByte(Clock::time_point deadline) override;
  // As Drain.
  Status EndSending(Clock::duration settle, Clock::duration grace) override;

 private:
  // How one transfer ended.
  struct Transfer {
    DWORD bytes = 0;
    DWORD error = ERROR_SUCCESS;  // of the start or the completion
    bool timed_out = false;       // cancelled at the deadline
  };
  // Runs the read or write start begins on the OVERLAPPED it is given until
  // it completes, or cancels it at deadline.
  Transfer Run(const std::function<BOOL(OVERLAPPED*)>& start, Clock::time_point deadline);

  Handle printer_;
  Handle done_;  // the transfers' event
  const LinkTexts texts_;
};

}  // namespace corvane::platform
