// Bounds on what one print request may make the agent build in memory. A
// request over any of them is refused with an error and queues nothing.
#pragma once

#include <cstdint>

namespace corvane::escpos {

// A finished job, copies included: 32 MiB, the size of the largest message a
// page can send, and far more paper than any receipt.
inline constexpr std::int64_t kMaxJobBytes = 32 * 1024 * 1024;
// Copies of one job.
inline constexpr std::int64_t kMaxCopies = 1000;
// Characters per line (ruled and column lines are built at this length).
inline constexpr std::int64_t kMaxLineChars = 1024;
// Printable width in dots: the widest receipt and label printers have about
// 2,400; a 4,096-dot screenshot 6,000 rows tall still fits the picture bound.
inline constexpr std::int64_t kMaxWidthDots = 4096;

// What one printer command can carry; the ticket's operations clamp to these
// or leave out what does not fit.
// Text magnification (GS !): 1 to 8 times.
inline constexpr std::int64_t kMaxTextSize = 8;
// Lines of one feed (ESC d n).
inline constexpr std::int64_t kMaxFeedLines = 255;
// Bar code data (GS k m n with its two-byte header).
inline constexpr std::int64_t kMaxBarcodeBytes = 255 - 2;
// QR code data (GS ( k with a 16-bit length that counts three more bytes).
inline constexpr std::int64_t kMaxQrBytes = 65535 - 3;

}  // namespace corvane::escpos
