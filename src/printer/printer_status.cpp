/*
 * Builds printer statuses and turns them into JSON, a verdict on sending and a text for people.
 */
#include "printer/printer_status.h"

#include <algorithm>

namespace corvane::printer {

Json StatusToJson(const PrinterStatus& s, const std::string& key) {
  Json j = Json::object();
  j["printer"] = s.Printer;
  j["state"] = s.State;
  j["online"] = s.Online;
  j["warning"] = s.Warning;
  j["detail"] = s.Detail;
  if (s.Raw != 0) j["raw"] = s.Raw;
  j["key"] = key;
  return j;
}

// A probe may later change State alone; Online must then be set again, as ConnectAndAsk does.
PrinterStatus OkStatus(const std::string& printer) {
  PrinterStatus s;
  s.Printer = printer;
  s.State = "ok";
  s.Online = true;
  return s;
}

// Reads State alone, so a default-constructed status, whose State is empty, blocks.
bool Blocking(const PrinterStatus& s) { return s.State != "ok"; }

std::string StatusText(const PrinterStatus& s) {
  if (!s.Detail.empty()) return s.Detail;
  std::string t = s.State;
  std::replace(t.begin(), t.end(), '_', ' ');
  return t;
}

}  // namespace corvane::printer
