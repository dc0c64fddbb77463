#include "platform/win32/device_names.h"

#include <algorithm>
#include <cctype>

#include "platform/device_ports.h"

namespace corvane::platform {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Whether text starts with prefix, letter case aside; what follows is left.
bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Four hex digits, in lower case.
std::optional<std::string> HexId(std::string_view text) {
  if (text.size() != 4) return std::nullopt;
  std::string id;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    id += Lower(c);
  }
  return id;
}

}  // namespace

std::optional<int> ComPortNumber(std::string_view name) {
  TakePrefix(name, "\\\\.\\");
  if (!TakePrefix(name, "COM")) return std::nullopt;
  // "COM03" is not how Windows names the port, and would not open it.
  if (!AllDigits(name) || name.size() > 3 || name[0] == '0') return std::nullopt;
  const int n = std::stoi(std::string(name));
  if (n < 1 || n > 256) return std::nullopt;
  return n;
}

std::optional<std::string> UsbIdOfPath(std::string_view path) {
  if (!TakePrefix(path, "\\\\?\\usb#vid_")) return std::nullopt;
  const std::optional<std::string> vendor = HexId(path.substr(0, 4));
  path.remove_prefix(std::min<std::size_t>(4, path.size()));
  if (!vendor || !TakePrefix(path, "&pid_")) return std::nullopt;
  const std::optional<std::string> product = HexId(path.substr(0, 4));
  path.remove_prefix(std::min<std::size_t>(4, path.size()));
  if (!product) return std::nullopt;
  // One function of a composite device: "&mi_00" after the product.
  const bool function = TakePrefix(path, "&mi_");
  if (function) {
    if (path.size() < 2 || !std::isxdigit(static_cast<unsigned char>(path[0])) ||
        !std::isxdigit(static_cast<unsigned char>(path[1])))
      return std::nullopt;
    path.remove_prefix(2);
  }
  if (!TakePrefix(path, "#")) return std::nullopt;
  const std::size_t instance_end = path.find('#');
  if (instance_end == std::string_view::npos || instance_end == 0) return std::nullopt;
  const std::string_view instance = path.substr(0, instance_end);
  // An instance Windows made up holds "&"; a serial number never does.
  const bool serial = !function && instance.find('&') == std::string_view::npos;
  return UsbId(*vendor, *product, serial ? std::string(instance) : std::string());
}

std::string ComPortDescription(std::string_view device, std::string_view port) {
  const std::size_t slash = device.rfind('\\');
  const std::string_view leaf = slash == std::string_view::npos ? device : device.substr(slash + 1);
  std::string_view rest = leaf;
  // The machine's own UARTs (serial.sys): \Device\Serial0, \Device\Serial1...
  if (TakePrefix(rest, "Serial") && AllDigits(rest)) return "Puerto serie " + std::string(port);
  // Other drivers (USB adapters, virtual ports) by their device's name.
  if (!leaf.empty()) return "Puerto serie " + std::string(port) + " (" + std::string(leaf) + ")";
  return std::string(port);
}

}  // namespace corvane::platform
