// The least work a decoder does on a picture, timed beside the picture path:
// for a PNG, zlib inflating its image data alone (the IDAT chunks' bytes, in one
// call into one buffer, without the checksum that the chunks' CRCs make
// redundant); for a JPEG, libjpeg-turbo decoding it to 8-bit RGB with
// jpeg_read_scanlines and nothing done with the rows.
#pragma once

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::bench {

inline std::uint32_t PngBe32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// A PNG's IDAT chunks' data, joined, and the most its inflated data can take
// (eight bytes a pixel and a filter byte a row, for every pass). Empty for a
// file that is cut short.
struct PngImageData {
  std::string deflated;
  std::size_t inflated_bound = 0;
};

inline PngImageData ImageData(std::string_view png) {
  const auto* b = reinterpret_cast<const unsigned char*>(png.data());
  PngImageData out;
  for (std::size_t pos = 8; png.size() - pos >= 12;) {
    const std::uint32_t size = PngBe32(b + pos);
    if (png.size() - pos - 12 < size) return {};
    const std::string_view type = png.substr(pos + 4, 4);
    if (type == "IHDR" && size >= 8) {
      const std::size_t w = PngBe32(b + pos + 8), h = PngBe32(b + pos + 12);
      out.inflated_bound = (w * 8 + 1) * h + 7 * h;
    } else if (type == "IDAT") {
      out.deflated.append(png.substr(pos + 8, size));
    }
    pos += 12 + static_cast<std::size_t>(size);
  }
  return out;
}

// Inflates the whole image data into out (of inflated_bound bytes); the bytes
// it gave, or 0 when zlib failed.
inline std::size_t ZlibInflate(const PngImageData& d, std::vector<unsigned char>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return 0;
  inflateValidate(&z, 0);
  z.next_in = reinterpret_cast<unsigned char*>(const_cast<char*>(d.deflated.data()));
  z.avail_in = static_cast<uInt>(d.deflated.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int r = inflate(&z, Z_FINISH);
  const std::size_t n = z.total_out;
  inflateEnd(&z);
  return r == Z_STREAM_END ? n : 0;
}

// Decodes the JPEG to RGB, a few rows (rec_outbuf_height) a call; the rows
// read, or 0 when it failed (libjpeg's default error handler exits).
inline std::size_t JpegRgbDecode(std::string_view jpeg, std::vector<unsigned char>& rows) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()),
               static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * 3;
  const int at_once = cinfo.rec_outbuf_height;
  rows.resize(stride * static_cast<std::size_t>(at_once));
  std::vector<JSAMPROW> pointers(static_cast<std::size_t>(at_once));
  for (int i = 0; i < at_once; ++i) pointers[static_cast<std::size_t>(i)] = rows.data() + stride * i;
  std::size_t read = 0;
  while (cinfo.output_scanline < cinfo.output_height) {
    read += jpeg_read_scanlines(&cinfo, pointers.data(), static_cast<JDIMENSION>(at_once));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return read;
}

}  // namespace corvane::bench
