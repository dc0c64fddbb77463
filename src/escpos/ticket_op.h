// One operation of a structured ticket, as a web page sends it, and what it prints.
#pragma once

#include <cstdint>
#include <string>

#include "platform/image_decoder.h"
#include "util/json.h"

namespace corvane::escpos {

class Builder;

// Every member may be absent, leaving it empty, false or 0; an operation
// without `t` is a text operation.
struct TicketOp {
  std::string T;           // the operation type, matched exactly
  std::string Text;        // "text"
  std::string Left;        // "cols"
  std::string Right;       // "cols"
  std::string Align;       // "text", "qr", "image": "left", "center", "right"
  bool Bold = false;       // "text", "cols"
  bool Underline = false;  // "text", "cols"
  std::int64_t Size = 0;   // "text", "cols": magnification 1..8; 0 is 1
  // `n` means one of these, by the operation type; the others stay 0.
  std::int64_t ModuleSize = 0;  // "qr": dots per module
  std::int64_t FeedLines = 0;   // "feed": lines fed
  std::int64_t MaxWidth = 0;    // "image": the widest it prints, in dots
  std::string Data;             // "qr", "barcode": content; "image": the picture in Base64
  std::string Char;             // "line": the rule character
  bool Dither = false;          // "image"
};

// Reads one operation leniently (JSON null reads as an operation without members).
Status ReadTicketOp(const Json& v, TicketOp& op);

// Appends one operation to b; an unknown type appends nothing. Pictures are
// read with images, which may be null (pictures are then skipped like
// undecodable ones), and share b's budget of decoded pixels: one over what is
// left is skipped like an undecodable one.
void ApplyTicketOp(Builder& b, const TicketOp& op, platform::ImageDecoder& images);

}  // namespace corvane::escpos
