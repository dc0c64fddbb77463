// Lower-case hexadecimal text.
#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// Two lower-case digits per byte, high nibble first.
std::string HexEncode(const std::uint8_t* data, std::size_t size);

}  // namespace corvane
