/*
 * Packs a picture of one byte per dot into rows of one bit per dot, compresses them with zlib and
 * wraps the result in the three PNG chunks IHDR, IDAT and IEND. The whole file is built in memory
 * and returned as a string; an empty picture or a failed compression comes back as an error.
 */
#include "receipt/png_encoder.h"

#include <zlib.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace corvane::receipt {
namespace {

// Highest byte first, as PNG wants its numbers: 576 becomes 00 00 02 40.
void Put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// A chunk: its length, type, data and the CRC of type and data.
void Chunk(std::string& out, std::string_view type, std::string_view data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  // The CRC starts at the type, so the length just written has to stay outside it.
  const std::size_t from = out.size();
  out += type;
  out += data;
  const auto* typed = reinterpret_cast<const Bytef*>(out.data() + from);
  Put32(out, static_cast<std::uint32_t>(crc32(0, typed, static_cast<uInt>(out.size() - from))));
}

}  // namespace

Result<std::string> EncodePng(const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return MakeError("recibo vacío");
  // Each row: filter type 0 (none), then eight dots a byte, white set.
  const std::size_t stride = (static_cast<std::size_t>(picture.width) + 7) / 8 + 1;
  // Rows start all white and black dots clear their bits, which also leaves the unused bits of a
  // last, partly filled byte white. A row of 576 dots takes 72 bytes plus the filter byte, 73.
  std::vector<Bytef> rows(stride * static_cast<std::size_t>(picture.height), 0xFF);
  for (int y = 0; y < picture.height; ++y) {
    Bytef* row = rows.data() + stride * static_cast<std::size_t>(y);
    row[0] = 0;
    const std::uint8_t* dots = picture.dots.data() + static_cast<std::size_t>(y) * picture.width;
    // Dot 10, for example, clears bit 0x20 of row[2].
    for (int x = 0; x < picture.width; ++x)
      if (dots[x] != 0) row[1 + x / 8] &= static_cast<Bytef>(~(0x80 >> (x % 8)));
  }
  // compressBound gives the worst case. compress2 then overwrites packed_size with the length
  // really used, and the resize below cuts the string to it.
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, rows.data(),
                static_cast<uLong>(rows.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return MakeError("no se puede comprimir el PNG");
  packed.resize(packed_size);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  Put32(header, static_cast<std::uint32_t>(picture.width));
  Put32(header, static_cast<std::uint32_t>(picture.height));
  // The explicit length keeps the NUL bytes of the literal.
  header += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, greyscale, deflate, filters, no interlace
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", "");
  return png;
}

}  // namespace corvane::receipt
