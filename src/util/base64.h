// Standard Base64 (RFC 4648, padded).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace corvane {

// Byte streams (printer data, keys, pictures) are held in std::string.
std::string Base64Encode(const std::uint8_t* data, std::size_t size);
inline std::string Base64Encode(std::string_view s) {
  return Base64Encode(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// Appends the encoding of s to out, for texts that hold large data among
// other things (a job file) without a copy of its encoding.
void Base64Append(std::string& out, std::string_view s);

// Decodes standard padded Base64. Carriage returns and line feeds are skipped;
// any other character outside the alphabet, or missing padding, is an error
// that names the offending input position.
Result<std::string> Base64Decode(std::string_view text);

// Checks text as Base64Decode reads it, without decoding it: the number of
// bytes it decodes to, or the error Base64Decode gives.
Result<std::size_t> Base64DecodedSize(std::string_view text);

}  // namespace corvane
