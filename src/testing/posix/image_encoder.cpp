/*
 * Encodes pictures in memory with libpng, giflib and libjpeg. PNG and GIF output is appended to a
 * std::string through write callbacks, while JPEG output goes to a buffer that libjpeg allocates
 * and that is copied at the end. Both JPEG encoders share one compression routine and differ in
 * the settings they apply through a callable. Input that the libraries reject ends the process
 * instead of returning an error.
 */
#include "testing/posix/image_encoder.h"

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdlib>
#include <cstring>

namespace corvane::platform::testing {
namespace {

// The io pointer is the output string given to png_set_write_fn. libpng delivers the file in
// order, so appending is enough.
void AppendPng(png_structp png, png_bytep data, std::size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

int AppendGif(GifFileType* gif, const GifByteType* data, int n) {
  // giflib takes a return value other than n as a write error; append stores all the bytes or
  // throws.
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), n);
  return n;
}

// Test data is well formed: a failure here is a broken test.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "image encoder: %s failed\n", what);
    std::abort();
  }
}

}  // namespace

std::string EncodePng(const PngSpec& spec) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng's default error handler aborts, which suits well-formed test data.
  png_set_write_fn(png, &out, AppendPng, nullptr);
  // The header comes first because libpng interprets the palette and transparency by its colour
  // type and bit depth.
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) {
    std::vector<png_color> colors;
    for (const Rgb& c : spec.palette) colors.push_back({c[0], c[1], c[2]});
    // libpng copies the colours, so the local vector may go away before the file is written.
    png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
  }
  if (!spec.transparency.empty()) {
    // The null last argument is the single transparent colour of grey and RGB images, so only
    // alpha per palette entry can be given here.
    png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()), nullptr);
  }
  if (spec.filter >= 0) {
    // Maps the PNG filter type to libpng's flag, so 4 selects Paeth. The type is used as an index
    // and must not exceed 4.
    static constexpr int kFilters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                                       PNG_FILTER_PAETH};
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kFilters[spec.filter]);
  }
  png_write_info(png, info);
  // Rows are packed to whole bytes: 10 pixels take 2 bytes at 1 bit per pixel and 40 as 8-bit
  // RGBA. The size check below keeps the row pointers inside spec.rows.
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  Check(spec.rows.size() == row_bytes * spec.height, "png: rows of the wrong size");
  std::vector<png_bytep> rows;
  for (int y = 0; y < spec.height; ++y)
    rows.push_back(const_cast<png_bytep>(spec.rows.data() + row_bytes * y));
  // png_write_image makes the Adam7 passes itself, so the rows are given top to bottom even for an
  // interlaced file.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string EncodeRgbaPng(int width, int height, const std::vector<std::uint8_t>& rgba) {
  // Colour type and bit depth stay at their defaults, 8-bit RGBA; rgba of any other size than
  // width × height × 4 aborts in EncodePng.
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  spec.rows = rgba;
  return EncodePng(spec);
}

std::string EncodeGif(int screen_width, int screen_height, const std::vector<Rgb>& palette,
                      const std::vector<GifFrame>& frames) {
  auto make_map = [](const std::vector<Rgb>& colors) {
    std::vector<GifColorType> c;
    for (const Rgb& rgb : colors) c.push_back({rgb[0], rgb[1], rgb[2]});
    // giflib copies the colours and accepts only power-of-two counts. The caller frees the map.
    return GifMakeMapObject(static_cast<int>(c.size()), c.data());
  };
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGif, &error);
  Check(gif != nullptr, "gif: open");
  // Selects GIF89a, the version that has the graphic control extension used for transparency.
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = make_map(palette);
  Check(EGifPutScreenDesc(gif, screen_width, screen_height, 8, 0, global) == GIF_OK, "gif: screen");
  GifFreeMapObject(global);
  for (const GifFrame& f : frames) {
    if (f.transparent >= 0) {
      // The low bit of the first byte marks the transparent index as valid, the two zeros are the
      // delay, and the last byte is the index. The block applies to the image that follows, so it
      // is written before the descriptor.
      const GifByteType gce[4] = {0x01, 0, 0, static_cast<GifByteType>(f.transparent)};
      Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce) == GIF_OK, "gif: extension");
    }
    ColorMapObject* local = f.palette.empty() ? nullptr : make_map(f.palette);
    Check(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local) == GIF_OK,
          "gif: desc");
    if (local != nullptr) GifFreeMapObject(local);
    std::vector<int> order;
    if (f.interlaced) {
      // giflib writes lines in the order it gets them, so the interlaced order is made here. For
      // height 10 the passes are 0 8, then 4, then 2 6, then 1 3 5 7 9.
      for (int pass = 0; pass < 4; ++pass) {
        static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        for (int y = kStart[pass]; y < f.height; y += kStep[pass]) order.push_back(y);
      }
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      auto* row = const_cast<GifPixelType*>(f.indices.data() + static_cast<std::size_t>(y) * f.width);
      Check(EGifPutLine(gif, row, f.width) == GIF_OK, "gif: line");
    }
  }
  // Closing writes the GIF trailer and frees gif, so out is complete only after this call.
  Check(EGifCloseFile(gif, &error) == GIF_OK, "gif: close");
  return out;
}

namespace {

// Compresses samples (components per pixel) after configure has set the
// parameters that differ from libjpeg's defaults.
template <typename Configure>
std::string CompressJpeg(int width, int height, int components, const std::vector<std::uint8_t>& samples,
                         Configure configure) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The error handler must be in place before jpeg_create_compress, which can already report
  // errors.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  // jpeg_set_defaults derives its settings from this colour space, so it is set first; configure
  // runs afterwards because the defaults would overwrite its choices.
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  configure(cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, which drives the loop. With width 5 and 3
  // components, row 2 starts at sample 30.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() +
                                        static_cast<std::size_t>(cinfo.next_scanline) * width * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The buffer may move while it grows; pointer and size are final only after
  // jpeg_finish_compress. The buffer came from malloc and is freed here, not by libjpeg.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

}  // namespace

std::string EncodeJpeg(int width, int height, int components, const std::vector<std::uint8_t>& samples,
                       int quality, bool progressive) {
  return CompressJpeg(width, height, components, samples, [&](jpeg_compress_struct& cinfo) {
    // TRUE limits the quantization steps to 255, as baseline JPEG requires, even at low quality.
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
  });
}

std::string EncodeJpegManyScans(int width, int height, const std::vector<std::uint8_t>& grey,
                                int refinements) {
  std::vector<jpeg_scan_info> scans;
  scans.push_back({1, {0}, 0, 0, 0, 0});  // DC
  for (int k = 1; k < 64; ++k) {
    // The first scan of coefficient k leaves out its lowest bits, and each later scan adds one.
    // With refinements 2 the low bit positions go 2, 1, 0: 3 scans per coefficient and 190 in all.
    // With 0 there are 64.
    scans.push_back({1, {0}, k, k, 0, refinements});
    for (int al = refinements; al > 0; --al) scans.push_back({1, {0}, k, k, al, al - 1});
  }
  return CompressJpeg(width, height, 1, grey, [&](jpeg_compress_struct& cinfo) {
    // libjpeg keeps this pointer while compressing, so scans must live until CompressJpeg returns.
    // It recognises the progressive mode from the script itself.
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
  });
}

}  // namespace corvane::platform::testing
