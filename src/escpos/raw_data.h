// Raw print data given by a web page, and the drawer pulse job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "target/print_target.h"
#include "util/json.h"

namespace corvane::escpos {

// One piece of raw data.
struct RawData {
  std::string Type;    // type: accepted and ignored
  std::string Format;  // format: "hex", "base64" (any letter case), else text
  std::string Data;    // data
};

// The parameters of a raw print.
struct PrintParams {
  target::PrintTarget Printer;  // printer
  std::vector<RawData> Data;    // data, printed in order
  std::int64_t Copies = 0;      // copies
  std::string Job;              // job: the job's name
};

// Reads raw print parameters leniently; the error is the JSON reader's.
Result<PrintParams> DecodePrintParams(const Json& v);

// One piece as bytes: "hex" takes pairs of hexadecimal digits with spaces
// (U+0020 only) anywhere between them; "base64" is strict padded Base64 with line
// breaks skipped; anything else is text in code page 858, with nothing added.
// type plays no part. Errors name the fault and its place in data.
Result<std::string> Decode(std::string_view type, std::string_view format, std::string_view data);

// All pieces, in order, as one stream; fails with the first piece's error,
// prefixed by its place in the list.
Result<std::string> DecodeAll(const std::vector<RawData>& pieces);

// The whole job that pulses the cash drawer: ESC @, ESC t 19, ESC p 0 25 250.
std::string DrawerJob(std::int64_t width_dots);

}  // namespace corvane::escpos
