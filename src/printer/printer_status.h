// One printer's state, as pages, the queue and the tray read it.
#pragma once

#include <cstdint>
#include <string>

#include "util/json.h"

namespace corvane::printer {

struct PrinterStatus {
  std::string Printer;    // what was probed (spooler name, or host:port)
  std::string State;      // ok offline paper_out cover_open paper_jam paused error not_found unreachable
  bool Online = false;    // State == "ok"
  std::string Warning;    // "paper_low" or empty
  std::string Detail;     // Spanish explanation, may be empty
  std::uint32_t Raw = 0;  // the spooler's status word; left out of the JSON when 0
};

// Members in order printer, state, online, warning, detail[, raw], key: the
// printer's target key, the name job summaries and events give it.
Json StatusToJson(const PrinterStatus& s, const std::string& key);

// An "ok", online status of printer, with nothing more said.
PrinterStatus OkStatus(const std::string& printer);

// True when the status forbids sending a job: any state but "ok".
bool Blocking(const PrinterStatus& s);

// The detail, or the state with "_" turned into spaces when there is none.
std::string StatusText(const PrinterStatus& s);

}  // namespace corvane::printer
