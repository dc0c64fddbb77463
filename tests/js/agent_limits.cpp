// Prints the agent's limits that the JavaScript client repeats
// (clients/js/limits.js), as one JSON object with the client's names, for
// limits.test.js to compare.
#include <cstdio>

#include "escpos/decode_image.h"
#include "escpos/limits.h"
#include "server/websocket_server.h"

int main() {
  namespace escpos = corvane::escpos;
  // The listener the agent starts takes the default limits.
  const corvane::server::WebSocketLimits socket;
  std::printf(
      "{\"messageBytes\": %llu, \"copies\": %lld, \"width\": %lld, \"widthDots\": %lld, \"size\": %lld, "
      "\"feedLines\": %lld, \"barcodeBytes\": %lld, \"qrBytes\": %lld, \"picturePixels\": %llu}\n",
      static_cast<unsigned long long>(socket.max_message), static_cast<long long>(escpos::kMaxCopies),
      static_cast<long long>(escpos::kMaxLineChars), static_cast<long long>(escpos::kMaxWidthDots),
      static_cast<long long>(escpos::kMaxTextSize), static_cast<long long>(escpos::kMaxFeedLines),
      static_cast<long long>(escpos::kMaxBarcodeBytes), static_cast<long long>(escpos::kMaxQrBytes),
      static_cast<unsigned long long>(escpos::kMaxPicturePixels));
  return 0;
}
