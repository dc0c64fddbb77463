// What the serial and USB links share: the texts of their errors, and waits
// in the milliseconds Windows takes.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/byte_link.h"
#include "platform/win32/windows_api.h"

namespace corvane::platform {

// What a link's errors say: gone when the device went away ("el puerto serie
// COM3 se desconectó"), held when it stopped taking bytes, and name before
// the system's text for any other failure.
struct LinkTexts {
  std::string name;
  std::string gone;
  std::string held;
};

// The milliseconds left until deadline, rounded up so that a wait does not
// end before it; 0 once it has passed. Below INFINITE (MAXDWORD), which
// means something else to every wait.
inline DWORD MillisUntil(ByteLink::Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - ByteLink::Clock::now());
  return static_cast<DWORD>(std::clamp<long long>(left.count(), 0, MAXDWORD - 1));
}

}  // namespace corvane::platform
