/*
 * Builds USB ids and compares them as case-sensitive text.
 */
#include "platform/device_ports.h"

#include <cctype>

namespace corvane::platform {

std::string UsbId(const std::string& vendor, const std::string& product, const std::string& serial) {
  std::string id = vendor + ":" + product;
  // Done before the serial is appended, which therefore keeps its case.
  for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!serial.empty()) id += ":" + serial;
  return id;
}

bool UsbIdMatches(const std::string& wanted, const std::string& found) {
  // Nine is 4 + 1 + 4: "12ab:34cd" matches "12ab:34cd:X1", but not the other way round.
  if (wanted == found) return true;
  // "vvvv:pppp" names any serial number of that model.
  return wanted.size() == 9 && found.size() > 9 && found.starts_with(wanted) && found[9] == ':';
}

}  // namespace corvane::platform
