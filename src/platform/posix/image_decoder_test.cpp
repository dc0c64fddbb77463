/*
 * Builds small PNG, JPEG and GIF files in memory, decodes them through MakePosixImageDecoder and
 * compares the pixels or the error text with values worked out beforehand. Sound files come from
 * the testing encoders; broken ones are those files cut or patched, or PNGs put together chunk by
 * chunk with PngFile. Tests then go through MustDecode, which hands back the picture, or
 * DecodeError, which hands back the message. Pixels are compared as premultiplied 16-bit RGBA, so
 * an opaque 8-bit sample v is expected as v × 257. Several tests compare the Spanish messages word
 * for word, so rewording one in a decoder means changing it here too.
 */
#include "platform/posix/image_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "raster/decoded_image.h"
#include "raster/gray.h"
#include "raster/raster_bytes.h"
#include "raster/trim.h"
#include "testing/posix/image_encoder.h"

namespace corvane::platform {
namespace {

using Pixel = std::vector<std::uint16_t>;

// The picture bound the agent passes.
constexpr std::uint64_t kMax = 32'000'000;

// The four channels of one pixel, R, G, B, A. x and y count from the corner of the decoded
// rectangle, not of a GIF's screen, and are not checked against the size. The cast makes the index
// arithmetic size_t rather than int.
Pixel At(const raster::DecodedImage& img, int x, int y) {
  const auto* p = img.rgba.data() + (static_cast<std::size_t>(y) * img.width + x) * 4;
  return Pixel(p, p + 4);
}

// A failed decode is recorded with its message but does not stop the test, since EXPECT_TRUE goes
// on; the caller then gets a default-constructed image. That is why tests such as
// PixelsArePremultiplied16Bit ASSERT the size before they read pixels.
raster::DecodedImage MustDecode(const std::string& data) {
  raster::ImageCollector pixels;
  Status s = MakePosixImageDecoder()->Decode(data, kMax, pixels);
  EXPECT_TRUE(s.ok()) << s.message();
  return s.ok() ? std::move(pixels).Take() : raster::DecodedImage{};
}

// The error message, or "(decoded)" on success. That marker equals no expected message and starts
// with no expected prefix, so a file that decodes by mistake fails the comparison and shows why.
std::string DecodeError(const std::string& data, std::uint64_t max = kMax) {
  raster::ImageCollector pixels;
  Status s = MakePosixImageDecoder()->Decode(data, max, pixels);
  return s.ok() ? "(decoded)" : s.message();
}

// color_type takes PNG's own numbers: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA. rows
// holds the samples as PNG packs them, without filter bytes: 16-bit samples high byte first, and
// pixels under 8 bits from the top bit down.
testing::PngSpec Spec(int w, int h, int color_type, int depth, std::vector<std::uint8_t> rows,
                      std::vector<testing::Rgb> palette = {}, std::vector<std::uint8_t> trns = {}) {
  testing::PngSpec s;
  s.width = w, s.height = h, s.color_type = color_type, s.bit_depth = depth;
  s.rows = std::move(rows), s.palette = std::move(palette), s.transparency = std::move(trns);
  return s;
}

// 16-bit premultiplication of 8-bit straight colour: both widened by × 257.
std::uint16_t Premul(int c, int a) { return static_cast<std::uint16_t>(c * 257u * (a * 257u) / 65535u); }

TEST(PngTest, PixelsArePremultiplied16Bit) {
  const std::vector<std::uint8_t> rgba = {
      255, 0, 0, 255, 0,   0,   0,  0,    // opaque red, fully transparent
      0,   0, 0, 128, 200, 100, 50, 128,  // half-transparent black and colour
  };
  raster::DecodedImage img = MustDecode(testing::EncodeRgbaPng(2, 2, rgba));
  ASSERT_EQ(img.width, 2);
  ASSERT_EQ(img.height, 2);
  EXPECT_EQ(At(img, 0, 0), (Pixel{65535, 0, 0, 65535}));
  EXPECT_EQ(At(img, 1, 0), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(At(img, 0, 1), (Pixel{0, 0, 0, 32896}));
  // Premul(200, 128) is 51400 × 32896 / 65535 = 25800, rounded down. Alpha itself is only widened,
  // 128 × 257 = 32896. The product is at most 65535 × 65535, which still fits in 32 unsigned bits.
  EXPECT_EQ(At(img, 1, 1), (Pixel{Premul(200, 128), Premul(100, 128), Premul(50, 128), 32896}));
}

// Each case has a result that a wrong conversion would miss. Grey 1 packs its pixels into 0x40,
// binary 01000000, so the first is black and the second white. The palette has two colours but one
// tRNS entry, so index 0 is clear and index 1 stays opaque. In rgba 16, full red under alpha
// 0x8000 comes out as 0x8000.
TEST(PngTest, EveryColourTypeBecomesRgba) {
  struct Case {
    const char* name;
    testing::PngSpec spec;
    Pixel want0, want1;  // the first two pixels
  } cases[] = {
      {"grey 8", Spec(2, 1, 0, 8, {0x00, 0x80}), {0, 0, 0, 65535}, {0x8080, 0x8080, 0x8080, 65535}},
      {"grey 1", Spec(2, 1, 0, 1, {0x40}), {0, 0, 0, 65535}, {65535, 65535, 65535, 65535}},
      {"grey 16",
       Spec(2, 1, 0, 16, {0x12, 0x34, 0xFF, 0xFE}),
       {0x1234, 0x1234, 0x1234, 65535},
       {0xFFFE, 0xFFFE, 0xFFFE, 65535}},
      {"rgb 16",
       Spec(1, 2, 2, 16, {0, 1, 0, 2, 0, 3, 0xAB, 0xCD, 0, 0, 0xFF, 0xFF}),
       {1, 2, 3, 65535},
       {0xABCD, 0, 0xFFFF, 65535}},
      {"grey alpha", Spec(2, 1, 4, 8, {255, 0, 255, 255}), {0, 0, 0, 0}, {65535, 65535, 65535, 65535}},
      {"rgba 16", Spec(1, 1, 6, 16, {0xFF, 0xFF, 0, 0, 0, 0, 0x80, 0x00}), {0x8000, 0, 0, 0x8000}, {}},
      {"palette with tRNS",
       Spec(2, 1, 3, 8, {0, 1}, {testing::Rgb{10, 20, 30}, testing::Rgb{40, 50, 60}}, {0}),
       {0, 0, 0, 0},
       {40 * 257, 50 * 257, 60 * 257, 65535}},
  };
  for (const Case& c : cases) {
    raster::DecodedImage img = MustDecode(testing::EncodePng(c.spec));
    ASSERT_EQ(img.width, c.spec.width) << c.name;
    EXPECT_EQ(At(img, 0, 0), c.want0) << c.name;
    // The rgba 16 case has a single pixel and leaves want1 empty, so there is no second pixel to
    // read.
    if (!c.want1.empty()) {
      // The second pixel is the right-hand neighbour in a wide picture and the one below in a
      // picture one pixel wide, as in rgb 16, which is 1 × 2.
      EXPECT_EQ(At(img, c.spec.width > 1 ? 1 : 0, c.spec.width > 1 ? 0 : 1), c.want1) << c.name;
    }
  }
}

// 13 × 11 is no multiple of 8 either way, so the interlacing passes end in partial blocks at the
// right and bottom edges.
TEST(PngTest, InterlacedEqualsPlain) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 13 * 11; ++i) {
    const std::uint8_t v = static_cast<std::uint8_t>(i * 37);
    rgba.insert(rgba.end(), {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(i), 255});
  }
  testing::PngSpec spec = Spec(13, 11, 6, 8, rgba);
  raster::DecodedImage plain = MustDecode(testing::EncodePng(spec));
  spec.interlaced = true;
  raster::DecodedImage interlaced = MustDecode(testing::EncodePng(spec));
  EXPECT_EQ(plain.rgba, interlaced.rgba);
  // Two decodes that agree could both be wrong, so one pixel is tied to its input: at i = 1 the
  // bytes are 37, 255 - 37 = 218 and 1.
  EXPECT_EQ(At(plain, 1, 0), (Pixel{37 * 257, 218 * 257, 257, 65535}));
}

// Clear pixels are stored as 0, 0, 0, 0, the same colour values as black, so only the alpha keeps
// them from printing as solid black.
TEST(PngTest, FullyTransparentPrintsWhite) {
  raster::DecodedImage img =
      MustDecode(testing::EncodeRgbaPng(16, 2, std::vector<std::uint8_t>(16 * 2 * 4, 0)));
  raster::Picture pic(std::move(img));
  // The eight header bytes end in two little-endian counts: 2 bytes a row (16 dots) and 2 rows.
  // Four zero bytes follow, no dot set. The length 8 is given because the literal contains NULs,
  // at which it would otherwise end.
  const std::string want = std::string("\x1D\x76\x30\x00\x02\x00\x02\x00", 8) + std::string(4, '\0');
  EXPECT_EQ(raster::RasterBytes(raster::ToGray(pic, 0), false), want);
  // Dithering must not scatter dots over pure white, so the bytes are the same with it on.
  EXPECT_EQ(raster::RasterBytes(raster::ToGray(pic, 0), true), want);
}

TEST(PngTest, HalfTransparentBlackIsMidGrey) {
  raster::Picture pic(MustDecode(testing::EncodeRgbaPng(1, 1, {0, 0, 0, 128})));
  // Over white paper, black at alpha 128 leaves 255 - 128 = 127. The tolerance of 0.6 around 127.5
  // takes 127 or 128, so rounding either way passes.
  EXPECT_NEAR(raster::GrayAt(pic, 0, 0), 127.5f, 0.6f);
}

// A PNG chunk: its length, type, body and CRC.
std::string PngChunk(const char* type, const std::string& body) {
  std::string c;
  const std::uint32_t n = static_cast<std::uint32_t>(body.size());
  // PNG numbers go high byte first, hence the shifts from 24 down to 0; the CRC below is written
  // the same way.
  for (int s = 24; s >= 0; s -= 8) c += static_cast<char>(n >> s);
  // The CRC covers the type and the body but not the length, so these two are joined before it is
  // computed.
  const std::string typed = type + body;
  c += typed;
  const std::uint32_t crc =
      static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size()));
  for (int s = 24; s >= 0; s -= 8) c += static_cast<char>(crc >> s);
  return c;
}

// A whole PNG file of 8-bit pixels of the colour type, with idat as the body
// of its one IDAT chunk.
std::string PngFile(std::uint32_t width, std::uint32_t height, int colour_type, const std::string& idat) {
  std::string ihdr;
  for (std::uint32_t v : {width, height}) {
    for (int s = 24; s >= 0; s -= 8) ihdr += static_cast<char>(v >> s);
  }
  // The rest of IHDR: bit depth 8, the colour type, then zeros for compression, filter method and
  // no interlacing. The braces build the string char by char, so the NULs are kept.
  ihdr += std::string{'\x08', static_cast<char>(colour_type), '\0', '\0', '\0'};
  return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", ihdr) + PngChunk("IDAT", idat) + PngChunk("IEND", "");
}

// A complete zlib stream, with its two-byte header and closing checksum. The buffer starts at the
// largest size compress may need and is then cut to what it wrote; bytes left over would end up in
// the IDAT body.
std::string Deflated(const std::string& data) {
  std::string packed(compressBound(data.size()), '\0');
  uLongf packed_size = packed.size();
  compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(data.data()),
           data.size());
  packed.resize(packed_size);
  return packed;
}

// A PNG whose header claims width × height, followed by a little real data.
std::string PngClaiming(std::uint32_t width, std::uint32_t height) {
  // 65536 zero bytes are less than one RGBA row of the 30000 pixels claimed (120001 bytes with the
  // filter byte), so a reader that went on to the pixels would run out of data and give another
  // message.
  return PngFile(width, height, 6, Deflated(std::string(1 << 16, '\0')));
}

TEST(DecoderTest, RefusesHugePicturesFromTheirHeader) {
  // A decompression bomb: 30,000 × 30,000 white pixels would take 7 GB.
  EXPECT_EQ(DecodeError(PngClaiming(30000, 30000)),
            "imagen demasiado grande: 30000x30000 píxeles (máximo 32000000)");
  std::string jpeg = testing::EncodeJpeg(8, 8, 1, std::vector<std::uint8_t>(64, 128));
  // Patch the frame header (FF C0, length, precision, height, width) to 60000 × 60000.
  const std::size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // Height and width start 5 bytes in, after the marker (2), the length (2) and the precision (1).
  // JPEG stores them high byte first, and 0xEA60 is 60000.
  jpeg.replace(sof + 5, 4, "\xEA\x60\xEA\x60");
  EXPECT_EQ(DecodeError(jpeg), "imagen demasiado grande: 60000x60000 píxeles (máximo 32000000)");
  std::string gif = testing::EncodeGif(1, 1, {testing::Rgb{0, 0, 0}, testing::Rgb{255, 255, 255}},
                                       {testing::GifFrame{0, 0, 1, 1, false, -1, {1}, {}}});
  // Patch the frame's descriptor (2C, left, top, width, height) to 60000 × 60000.
  const std::size_t frame = gif.find('\x2C', 13);
  ASSERT_NE(frame, std::string::npos);
  // Width and height follow the 2C (1 byte), left (2) and top (2). GIF stores them low byte first,
  // so 60000 is 60 EA here and EA 60 in the JPEG.
  gif.replace(frame + 5, 4, "\x60\xEA\x60\xEA");
  EXPECT_EQ(DecodeError(gif), "imagen demasiado grande: 60000x60000 píxeles (máximo 32000000)");
  // The bound is exact: 100 pixels pass a bound of 100 and fail one of 99.
  const std::string png = testing::EncodeRgbaPng(10, 10, std::vector<std::uint8_t>(400, 255));
  EXPECT_EQ(DecodeError(png, 100), "(decoded)");
  EXPECT_EQ(DecodeError(png, 99), "imagen demasiado grande: 10x10 píxeles (máximo 99)");
}

TEST(DecoderTest, DamagedDataIsAnErrorNotACrash) {
  const std::string png = testing::EncodeRgbaPng(20, 20, std::vector<std::uint8_t>(1600, 77));
  std::string bad_crc = png;
  // Four bytes of type and two of zlib header come first, so this flips bits in the first byte of
  // the deflate data and leaves the chunk's CRC as it was.
  bad_crc[bad_crc.find("IDAT") + 6] ^= 0x55;
  std::vector<std::uint8_t> photo(64 * 64 * 3);
  for (std::size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<std::uint8_t>(i * 7);
  const std::string jpeg = testing::EncodeJpeg(64, 64, 3, photo);
  const std::string gif =
      testing::EncodeGif(4, 4, {testing::Rgb{0, 0, 0}, testing::Rgb{255, 255, 255}},
                         {testing::GifFrame{0, 0, 4, 4, false, -1, std::vector<std::uint8_t>(16, 1), {}}});
  struct Case {
    const char* name;
    std::string data;
    const char* prefix;
  } cases[] = {
      {"empty", "", "imagen: formato desconocido"},
      {"text", "hola", "imagen: formato desconocido"},
      {"bmp", "BM\x36\x00\x00\x00", "imagen: formato desconocido"},
      {"png signature only", "\x89PNG\r\n\x1a\n", "png: "},
      {"png cut in half", png.substr(0, png.size() / 2), "png: "},
      {"png with a bad checksum", bad_crc, "png: "},
      // Sound chunks around image data that is not: 2 × 2 RGB rows are 7 bytes.
      {"png image data that is no deflate stream", PngFile(2, 2, 2, "no es deflate"), "png: "},
      {"png image data one row short", PngFile(2, 2, 2, Deflated(std::string(7, '\0'))), "png: "},
      {"png row of an unknown filter", PngFile(2, 2, 2, Deflated(std::string(14, '\x07'))), "png: "},
      {"png rgba image data cut short", PngFile(3, 3, 6, Deflated(std::string(13 * 3, '\0')).substr(0, 4)),
       "png: "},
      {"jpeg start only", "\xFF\xD8", "jpeg: "},
      {"jpeg cut in half", jpeg.substr(0, jpeg.size() / 2), "jpeg: "},
      {"gif header only", "GIF89a", "gif: "},
      {"gif without frames", gif.substr(0, 13) + ";", "gif: "},
      {"gif cut in its frame", gif.substr(0, gif.size() - 6), "gif: "},
  };
  for (const Case& c : cases) {
    // rfind with position 0 looks at the start only, so this is a "starts with" test. Only the
    // prefix naming the format is fixed, as the rest may be a library's own wording.
    EXPECT_EQ(DecodeError(c.data).rfind(c.prefix, 0), 0u) << c.name << ": " << DecodeError(c.data);
  }
}

// The PNG that PngFile makes, with its image data split into IDAT chunks at
// the given offsets (an offset repeated makes an empty chunk).
std::string PngFileInChunks(std::uint32_t width, std::uint32_t height, int colour_type,
                            const std::string& idat, const std::vector<std::size_t>& cuts) {
  const std::string one = PngFile(width, height, colour_type, "");
  // find gives the place of the type, and the chunk begins 4 bytes before it with its length.
  // Length, type and CRC of 4 bytes each make the 12 bytes replaced below.
  const std::size_t at = one.find("IDAT") - 4;  // the empty IDAT chunk, 12 bytes
  std::string chunks;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    // The cuts must not decrease or pass the end of idat: cut - from is unsigned and would wrap,
    // and substr throws when it starts beyond the end.
    chunks += PngChunk("IDAT", idat.substr(from, cut - from));
    from = cut;
  }
  // What follows the last cut always gets a chunk, an empty one if that cut is at the end of idat.
  chunks += PngChunk("IDAT", idat.substr(from));
  return one.substr(0, at) + chunks + one.substr(at + 12);
}

TEST(DecoderTest, PngImageDataMaySplitAnywhereAcrossItsChunks) {
  std::string rows;
  for (int y = 0; y < 9; ++y) {
    rows += static_cast<char>(y % 5);  // every filter type
    for (int i = 0; i < 9 * 4; ++i) rows += static_cast<char>(y * 13 + i * 5);
  }
  const std::string idat = Deflated(rows);
  const raster::DecodedImage whole = MustDecode(PngFile(9, 9, 6, idat));
  // Without this, a file that never decodes would give equal, empty pictures in the whole loop
  // below.
  ASSERT_EQ(whole.width, 9);
  for (std::size_t cut = 0; cut <= idat.size(); ++cut) {
    // Four chunks each time: the data before the cut, an empty one, the data after it, and an
    // empty one at the end. The loop includes 0 and idat.size(), so the split also falls before
    // the first byte, inside the zlib header and after the last byte.
    const raster::DecodedImage split = MustDecode(PngFileInChunks(9, 9, 6, idat, {cut, cut, idat.size()}));
    EXPECT_EQ(split.rgba, whole.rgba) << "cut at " << cut;
  }
}

// A zlib header is valid when its two bytes, read as one number, divide by 31. 0x789D leaves 1 and
// fails that check. 0x7918, 0x881C and 0x7820 pass it, so each reaches the check it is named for:
// method 9 in place of 8, a window of 2^16 bytes where 2^15 is the most, and the dictionary bit
// 0x20. In the block case, 0x07 sets the last-block bit and block type 3.
TEST(DecoderTest, DamagedPngImageDataSaysWhatIsWrong) {
  const std::string rows(2 * 7, '\0');                   // 2 × 2 RGB, filter bytes included
  const std::string deflate = Deflated(rows).substr(2);  // without its zlib header
  struct Case {
    const char* name;
    std::string idat;
    const char* message;
  } cases[] = {
      {"header check", "\x78\x9D" + deflate, "png: cabecera zlib no válida"},
      {"method 9", "\x79\x18" + deflate, "png: método de compresión desconocido"},
      {"window of 64 KB", "\x88\x1C" + deflate, "png: ventana de compresión no válida"},
      {"preset dictionary", "\x78\x20" + deflate, "png: datos comprimidos con diccionario"},
      {"header only", "\x78\x9C", "png: faltan datos de la imagen"},
      {"block of type 3", "\x78\x9C\x07", "png: bloque comprimido no válido"},
      {"stream ends a row early", Deflated(rows.substr(7)), "png: faltan datos de la imagen"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeError(PngFile(2, 2, 2, c.idat)), c.message) << c.name;
  // A picture large enough to be converted on a second thread while it is decoded.
  std::vector<std::uint8_t> photo(800 * 600 * 3);
  // A row is 800 × 3 = 2400 bytes, so i / 2400 is the row number and shifts the pattern by one on
  // each row.
  for (std::size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<std::uint8_t>(i * 7 + i / 2400);
  const std::string jpeg = testing::EncodeJpeg(800, 600, 3, photo);
  // 800 × 600 is 480000 pixels, above the 262144 of kPipedPixels. The rows run out half way, so
  // DecodeJpeg returns without calling Finish on its pipe, and the second thread has to end all
  // the same.
  EXPECT_EQ(DecodeError(jpeg.substr(0, jpeg.size() / 2)).rfind("jpeg: ", 0), 0u);
}

TEST(GifTest, FirstFrameIsItsOwnRectangleOnTheScreen) {
  const std::vector<testing::Rgb> palette = {testing::Rgb{0, 0, 0}, testing::Rgb{255, 0, 0},
                                             testing::Rgb{0, 255, 0}, testing::Rgb{0, 0, 255}};
  // The frame's place (2, 1), size 3 × 2, not interlaced, transparent index 0, then its indices
  // row by row. The empty last list means no palette of its own, so the screen's is used.
  testing::GifFrame first{2, 1, 3, 2, false, 0, {1, 0, 2, 3, 3, 1}, {}};
  testing::GifFrame second{0, 0, 6, 4, false, -1, std::vector<std::uint8_t>(24, 0),
                           {}};  // all black: not shown
  raster::DecodedImage img = MustDecode(testing::EncodeGif(6, 4, palette, {first, second}));
  EXPECT_EQ(img.min_x, 2);
  EXPECT_EQ(img.min_y, 1);
  ASSERT_EQ(img.width, 3);
  ASSERT_EQ(img.height, 2);
  const Pixel clear{0, 0, 0, 0}, red{65535, 0, 0, 65535}, green{0, 65535, 0, 65535}, blue{0, 0, 65535, 65535};
  const Pixel want[2][3] = {
      {red, clear, green},  // index 0 is transparent
      {blue, blue, red},
  };
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(At(img, x, y), want[y][x]) << x << "," << y;
  }
}

// The screen has 31,981,080 pixels, just under kMax, so the pixel bound would not have stopped a
// decoder that painted all of it.
TEST(GifTest, TinyFrameOnAHugeScreenCostsOnlyTheFrame) {
  // 65535 × 488 would be 256 MB of pixels painted on; the frame is one pixel.
  raster::DecodedImage img =
      MustDecode(testing::EncodeGif(65535, 488, {testing::Rgb{0, 0, 0}, testing::Rgb{255, 255, 255}},
                                    {testing::GifFrame{70, 9, 1, 1, false, -1, {0}, {}}}));
  EXPECT_EQ(img.rgba.size(), 4u);
  EXPECT_EQ(img.min_x, 70);
  EXPECT_EQ(img.min_y, 9);
  EXPECT_EQ(At(img, 0, 0), (Pixel{0, 0, 0, 65535}));
}

TEST(GifTest, InterlacedLocalPaletteAndFrameBeyondTheScreen) {
  // Interlaced GIF stores rows 0 and 8, then 4, then 2, 6, 10, then the odd ones. With even rows
  // white and odd rows dark, a decoder that kept the stored order would give six white rows first.
  std::vector<std::uint8_t> indices(2 * 11);
  for (int y = 0; y < 11; ++y) indices[2 * y] = indices[2 * y + 1] = static_cast<std::uint8_t>(y % 2);
  // The frame reaches past the 2 × 4 screen: it is decoded whole.
  testing::GifFrame frame{1,    0,  2,       11,
                          true, -1, indices, {testing::Rgb{255, 255, 255}, testing::Rgb{9, 9, 9}}};
  raster::DecodedImage img =
      MustDecode(testing::EncodeGif(2, 4, {testing::Rgb{0, 0, 0}, testing::Rgb{1, 1, 1}}, {frame}));
  EXPECT_EQ(img.min_x, 1);
  ASSERT_EQ(img.width, 2);
  ASSERT_EQ(img.height, 11);
  for (int y = 0; y < 11; ++y) {
    // Both colours come from the frame's own palette; the screen's would give 0 and 257 instead.
    const std::uint16_t v = y % 2 ? 9 * 257 : 65535;
    EXPECT_EQ(At(img, 0, y), (Pixel{v, v, v, 65535})) << y;
    EXPECT_EQ(At(img, 1, y), (Pixel{v, v, v, 65535})) << y;
  }
}

TEST(JpegTest, ColourGreyAndCmyk) {
  struct Case {
    const char* name;
    int components;
    std::vector<std::uint8_t> sample;  // one pixel, repeated
    Pixel want;
  } cases[] = {
      {"rgb", 3, {200, 100, 50}, {200 * 257, 100 * 257, 50 * 257, 65535}},
      {"grey", 1, {90}, {90 * 257, 90 * 257, 90 * 257, 65535}},
      // Adobe CMYK is stored inverted: 255 is no ink. Cyan at full, black at none.
      {"cmyk", 4, {0, 255, 255, 255}, {0, 65535, 65535, 65535}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> samples;
    // One flat colour, so that JPEG's compression has almost no detail to lose and the expected
    // value holds across the picture.
    for (int i = 0; i < 16 * 16; ++i) samples.insert(samples.end(), c.sample.begin(), c.sample.end());
    raster::DecodedImage img = MustDecode(testing::EncodeJpeg(16, 16, c.components, samples));
    ASSERT_EQ(img.width, 16) << c.name;
    ASSERT_EQ(img.height, 16) << c.name;
    // JPEG is lossy, so each channel may be off by 3 steps of the 8-bit scale, 257 each in 16
    // bits.
    for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(At(img, 5, 7)[ch], c.want[ch], 3 * 257) << c.name << " " << ch;
  }
}

TEST(JpegTest, ProgressiveEqualsBaseline) {
  std::vector<std::uint8_t> samples(40 * 24 * 3);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 5));
  raster::DecodedImage base = MustDecode(testing::EncodeJpeg(40, 24, 3, samples, 90, false));
  raster::DecodedImage prog = MustDecode(testing::EncodeJpeg(40, 24, 3, samples, 90, true));
  ASSERT_EQ(prog.width, 40);
  // Exact, unlike the colour test: both files hold the same coefficients at quality 90 and differ
  // only in the order they are sent, so the decoded pixels must match to the bit.
  EXPECT_EQ(base.rgba, prog.rgba);
}

TEST(JpegTest, RefusesEndlessScans) {
  std::vector<std::uint8_t> grey(16 * 16);
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i * 3);
  // 1 + 63 × 4 = 253 scans decode; 1 + 63 × 5 = 316 are refused.
  EXPECT_EQ(MustDecode(testing::EncodeJpegManyScans(16, 16, grey, 3)).width, 16);
  // The limit is kMaxScans, checked in OnProgress while decoding runs. 253 stays under 256, and
  // 316 ends the decode with this message in place of one from libjpeg.
  EXPECT_EQ(DecodeError(testing::EncodeJpegManyScans(16, 16, grey, 4)), "jpeg: más de 256 barridos");
}

TEST(DecoderTest, SniffsTheSignatureNotTheName) {
  // The same GIF with trailing data still decodes; a JPEG is recognised without
  // any file name or declared type.
  const std::string gif = testing::EncodeGif(1, 1, {testing::Rgb{0, 0, 0}, testing::Rgb{255, 255, 255}},
                                             {testing::GifFrame{0, 0, 1, 1, false, -1, {1}, {}}});
  EXPECT_EQ(At(MustDecode(gif + "trailing"), 0, 0), (Pixel{65535, 65535, 65535, 65535}));
  // Unequal sides, so a height of 2 also shows that width and height were not swapped.
  EXPECT_EQ(MustDecode(testing::EncodeJpeg(3, 2, 1, std::vector<std::uint8_t>(6, 0))).height, 2);
}

}  // namespace
}  // namespace corvane::platform
