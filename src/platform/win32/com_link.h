// A ByteLink over an open COM port. The handle is not overlapped: every read
// and write waits in the port's driver, as long as COMMTIMEOUTS lets it.
#pragma once

#include <optional>

#include "platform/byte_link.h"
#include "platform/win32/device_link.h"
#include "platform/win32/handle.h"

namespace corvane::platform {

class ComLink final : public ByteLink {
 public:
  ComLink(Handle port, LinkTexts texts) : port_(std::move(port)), texts_(std::move(texts)) {}
  ~ComLink() override;
  ComLink(const ComLink&) = delete;
  ComLink& operator=(const ComLink&) = delete;

  Status Write(std::string_view data, Clock::time_point deadline) override;
  // Until the driver's output queue is empty.
  Status Drain(Clock::time_point deadline) override;
  Result<unsigned char> ReadByte(Clock::time_point deadline) override;
  // Drains, failing only when the queue has not shrunk for settle: a slow
  // line holding kilobytes is moving. grace plays no part.
  Status EndSending(Clock::duration settle, Clock::duration grace) override;

 private:
  // Waits until the output queue is empty, failing at deadline; every shrink
  // of the queue moves the deadline to extend from then, when set.
  Status Settle(Clock::time_point deadline, Clock::duration extend);
  // The bytes the driver still holds to send; nothing when the port is gone.
  std::optional<DWORD> Queued();
  bool SetTimeouts(const COMMTIMEOUTS& timeouts);
  Error Gone() const;

  Handle port_;
  const LinkTexts texts_;
};

}  // namespace corvane::platform
