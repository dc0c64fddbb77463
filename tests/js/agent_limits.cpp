// Prints the agent's limits that the JavaScript client repeats
// (clients/js/limits.js), as one JSON object with the client's names, for
// limits.test.js to compare. Bounds the agent names in a header are read from
// it; those that live inside the ticket builder are found by asking the
// builder itself, through the operations a ticket is made of: the largest
// size and feed that still print differently from the one below, and the
// longest bar code and QR data that are still printed. Exits with status 1
// when a bound cannot be found that way.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "escpos/builder.h"
#include "escpos/decode_image.h"
#include "escpos/limits.h"
#include "escpos/ticket_op.h"
#include "platform/posix/image_decoder.h"
#include "server/websocket_server.h"

namespace {

using corvane::escpos::TicketOp;

// The bytes one ticket operation appends to a new builder (none of the
// operations asked here has a picture for the decoder).
std::string Bytes(const TicketOp& op) {
  static const std::unique_ptr<corvane::platform::ImageDecoder> images =
      corvane::platform::MakePosixImageDecoder();
  corvane::escpos::Builder b = corvane::escpos::NewBuilder(0, 0);
  const std::size_t start = b.Bytes().size();
  corvane::escpos::ApplyTicketOp(b, op, *images);
  return b.Bytes().substr(start);
}

// The largest n in [2, ceiling) whose operation prints differently from n - 1,
// when a larger one prints as n does; -1 when none does below ceiling.
std::int64_t LargestDistinct(const std::function<TicketOp(std::int64_t)>& op, std::int64_t ceiling) {
  std::string previous = Bytes(op(1));
  for (std::int64_t n = 2; n < ceiling; ++n) {
    std::string current = Bytes(op(n));
    if (current == previous) return n - 1;
    previous = std::move(current);
  }
  return -1;
}

// The largest n in [1, ceiling) for which the operation on n bytes of data
// prints that data, when every shorter one does and ceiling does not; -1
// otherwise.
std::int64_t LongestPrinted(const std::function<TicketOp(std::string)>& op, std::int64_t ceiling) {
  auto printed = [&](std::int64_t n) {
    const std::string data(static_cast<std::size_t>(n), 'A');
    return Bytes(op(data)).find(data) != std::string::npos;
  };
  if (!printed(1) || printed(ceiling)) return -1;
  std::int64_t yes = 1, no = ceiling;
  while (no - yes > 1) {
    const std::int64_t mid = yes + (no - yes) / 2;
    (printed(mid) ? yes : no) = mid;
  }
  return yes;
}

TicketOp Op(std::string type) {
  TicketOp op;
  op.T = std::move(type);
  return op;
}

}  // namespace

int main() {
  const std::int64_t size = LargestDistinct(
      [](std::int64_t n) {
        TicketOp op = Op("text");
        op.Text = "x";
        op.Size = n;
        return op;
      },
      1 << 10);
  const std::int64_t feed = LargestDistinct(
      [](std::int64_t n) {
        TicketOp op = Op("feed");
        op.FeedLines = n;
        return op;
      },
      1 << 16);
  const std::int64_t barcode = LongestPrinted(
      [](std::string data) {
        TicketOp op = Op("barcode");
        op.Data = std::move(data);
        return op;
      },
      1 << 20);
  const std::int64_t qr = LongestPrinted(
      [](std::string data) {
        TicketOp op = Op("qr");
        op.Data = std::move(data);
        return op;
      },
      1 << 20);
  if (size < 0 || feed < 0 || barcode < 0 || qr < 0) {
    std::fprintf(stderr,
                 "agent_limits: a bound of the ticket builder was not found (size %lld, feed %lld, "
                 "barcode %lld, qr %lld)\n",
                 static_cast<long long>(size), static_cast<long long>(feed), static_cast<long long>(barcode),
                 static_cast<long long>(qr));
    return 1;
  }
  // The listener the agent starts takes the default limits.
  const corvane::server::WebSocketLimits socket;
  std::printf(
      "{\"messageBytes\": %llu, \"copies\": %lld, \"width\": %lld, \"widthDots\": %lld, \"size\": %lld, "
      "\"feedLines\": %lld, \"barcodeBytes\": %lld, \"qrBytes\": %lld, \"picturePixels\": %llu}\n",
      static_cast<unsigned long long>(socket.max_message),
      static_cast<long long>(corvane::escpos::kMaxCopies),
      static_cast<long long>(corvane::escpos::kMaxLineChars),
      static_cast<long long>(corvane::escpos::kMaxWidthDots), static_cast<long long>(size),
      static_cast<long long>(feed), static_cast<long long>(barcode), static_cast<long long>(qr),
      static_cast<unsigned long long>(corvane::escpos::kMaxPicturePixels));
  return 0;
}
