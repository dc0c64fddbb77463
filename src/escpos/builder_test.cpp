/*
 * Checks the printer commands the builder writes, byte for byte, as spaced hex text so that a
 * mismatch can be read in the test output. Most checks go through Appended, which runs one
 * operation on a fresh builder, so no case depends on an earlier one. Tables cover ordinary
 * values, and the edges where a value is clamped, replaced by a default or makes the operation
 * write nothing.
 */
#include "escpos/builder.h"

#include <gtest/gtest.h>

#include "testing/hex_bytes.h"

namespace corvane::escpos {
namespace {

const std::string kInit = testing::Hex("1B 40 1B 74 13");

// The bytes an operation appends after the initialisation.
template <typename F>
std::string Appended(F op, std::int64_t characters = 0, std::int64_t dots = 0) {
  // With both arguments left at 0 the builder has 576 dots and 576 / 12 = 48 characters per line.
  Builder b = NewBuilder(characters, dots);
  op(b);
  // An EXPECT, not an ASSERT: GoogleTest's fatal assertions need a function returning void, and
  // this one returns the hex.
  EXPECT_EQ(b.Bytes().substr(0, 5), kInit);
  return testing::ToHex(b.Bytes().substr(5));
}

// The division drops its remainder: 512 / 12 gives 42, 100 / 12 gives 8 and 11 / 12 gives 0. In
// the case of -4 and -1, dots becomes 576 first and the width of 48 is derived from that. A
// positive character count is kept whatever the dots, as 64 with 0 shows.
TEST(NewBuilderTest, WidthFollowsDots) {
  struct Case {
    std::int64_t characters, dots, want_width, want_dots;
  } cases[] = {
      {0, 0, 48, 576},   {32, 384, 32, 384}, {0, 100, 8, 100},  {0, 11, 0, 11},
      {0, 512, 42, 512}, {0, 384, 32, 384},  {-4, -1, 48, 576}, {64, 0, 64, 576},
  };
  for (const Case& c : cases) {
    Builder b = NewBuilder(c.characters, c.dots);
    EXPECT_EQ(b.width(), c.want_width) << c.characters << "/" << c.dots;
    EXPECT_EQ(b.dots(), c.want_dots) << c.characters << "/" << c.dots;
    EXPECT_EQ(b.Bytes(), kInit);
  }
}

// Size goes into both halves of the GS ! byte as size - 1: size 2 gives 1 * 16 + 1 = 0x11, size 8
// gives 7 * 16 + 7 = 0x77. Length fields count more than the data: bar code "123" sends 3 + 2 =
// 05, and QR "abc" sends 3 + 3 = 06 00, low byte first.
TEST(BuilderTest, CommandsByteForByte) {
  struct Case {
    const char* name;
    std::function<void(Builder&)> op;
    std::string want;
  } cases[] = {
      {"align right", [](Builder& b) { b.Align("right"); }, "1B 61 02"},
      {"align center", [](Builder& b) { b.Align("center"); }, "1B 61 01"},
      {"align Center", [](Builder& b) { b.Align("Center"); }, "1B 61 00"},
      {"align empty", [](Builder& b) { b.Align(""); }, "1B 61 00"},
      {"align left", [](Builder& b) { b.Align("left"); }, "1B 61 00"},
      {"style bold size 0", [](Builder& b) { b.Style(true, false, 0); }, "1D 21 00 1B 45 01 1B 2D 00"},
      {"style size 2", [](Builder& b) { b.Style(false, true, 2); }, "1D 21 11 1B 45 00 1B 2D 01"},
      {"style size 8", [](Builder& b) { b.Style(false, false, 8); }, "1D 21 77 1B 45 00 1B 2D 00"},
      {"style size 9", [](Builder& b) { b.Style(false, false, 9); }, "1D 21 77 1B 45 00 1B 2D 00"},
      {"style size -3", [](Builder& b) { b.Style(false, false, -3); }, "1D 21 00 1B 45 00 1B 2D 00"},
      {"reset", [](Builder& b) { b.Reset(); }, "1D 21 00 1B 45 00 1B 2D 00 1B 61 00"},
      {"text", [](Builder& b) { b.Text("Año 2€"); }, "41 A4 6F 20 32 D5 0A"},
      {"text degree", [](Builder& b) { b.Text("°C"); }, "F8 43 0A"},
      {"text empty", [](Builder& b) { b.Text(""); }, "0A"},
      {"text quotes", [](Builder& b) { b.Text("\u201CHola\u201D"); }, "22 48 6F 6C 61 22 0A"},
      {"feed 3", [](Builder& b) { b.Feed(3); }, "1B 64 03"},
      {"feed 0", [](Builder& b) { b.Feed(0); }, "1B 64 01"},
      {"feed -7", [](Builder& b) { b.Feed(-7); }, "1B 64 01"},
      {"feed 255", [](Builder& b) { b.Feed(255); }, "1B 64 FF"},
      {"feed 256 clamps", [](Builder& b) { b.Feed(256); }, "1B 64 FF"},
      {"feed 1000 clamps", [](Builder& b) { b.Feed(1000); }, "1B 64 FF"},
      {"cut", [](Builder& b) { b.Cut(); }, "1D 56 42 03"},
      {"drawer", [](Builder& b) { b.Drawer(); }, "1B 70 00 19 FA"},
      {"barcode", [](Builder& b) { b.Barcode("123"); },
       "1D 68 50 1D 77 02 1D 48 02 1D 6B 49 05 7B 42 31 32 33"},
      {"barcode empty", [](Builder& b) { b.Barcode(""); }, "1D 68 50 1D 77 02 1D 48 02 1D 6B 49 02 7B 42"},
      {"qr size 0", [](Builder& b) { b.QR("abc", 0); },
       "1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 06 1D 28 6B 03 00 31 45 31 "
       "1D 28 6B 06 00 31 50 30 61 62 63 1D 28 6B 03 00 31 51 30"},
      {"qr size 16", [](Builder& b) { b.QR("", 16); },
       "1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 10 1D 28 6B 03 00 31 45 31 "
       "1D 28 6B 03 00 31 50 30 1D 28 6B 03 00 31 51 30"},
      {"qr size 17", [](Builder& b) { b.QR("é", 17); },  // UTF-8 bytes unchanged
       "1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 06 1D 28 6B 03 00 31 45 31 "
       "1D 28 6B 05 00 31 50 30 C3 A9 1D 28 6B 03 00 31 51 30"},
      {"qr size -1", [](Builder& b) { b.QR("", -1); },
       "1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 06 1D 28 6B 03 00 31 45 31 "
       "1D 28 6B 03 00 31 50 30 1D 28 6B 03 00 31 51 30"},
  };
  for (const Case& c : cases) EXPECT_EQ(Appended(c.op), c.want) << c.name;
}

TEST(BuilderTest, CountFieldsNeverOverflow) {
  // A bar code of 253 bytes is the longest GS k can count; one more is left out.
  const std::string longest(253, '7');
  // 253 bytes and the two of the code set prefix make 255, the FF in the count.
  std::string got = Appended([&](Builder& b) { b.Barcode(longest); });
  // Fifteen bytes come before the data; in hex each takes two digits and a space, less the last
  // space, so 3 * 15 - 1 characters.
  EXPECT_EQ(got.substr(0, 3 * 15 - 1), "1D 68 50 1D 77 02 1D 48 02 1D 6B 49 FF 7B 42");
  // 254 + 2 = 256 would wrap to 00 in the one-byte count, so not even the height and width
  // settings are written.
  EXPECT_EQ(Appended([](Builder& b) { b.Barcode(std::string(254, '7')); }), "");

  // The QR store command counts data + 3 in two bytes: 65,532 fits exactly.
  Builder qr = NewBuilder(0, 0);
  // 65,532 + 3 = 65,535, hence FF FF in the store command.
  qr.QR(std::string(65532, 'q'), 4);
  const std::string store = testing::Hex("1D 28 6B FF FF 31 50 30");
  const std::size_t at = qr.Bytes().find(store);
  // Fatal, because the sum below means nothing when at is npos.
  ASSERT_NE(at, std::string::npos);
  // After the store header come the data and the 8-byte print command, and nothing more.
  EXPECT_EQ(qr.Bytes().size(), at + store.size() + 65532 + 8);
  // One byte more would make the count 65,536, which two bytes hold as 00 00.
  EXPECT_EQ(Appended([](Builder& b) { b.QR(std::string(65533, 'q'), 4); }), "");
}

// Covers a width derived from dots (576 / 12 = 48 and 384 / 12 = 32) and one given directly (4 and
// 2), with characters inside the code page, sent as a look-alike, and outside it, which become
// "?".
TEST(BuilderTest, RuleIsOneCharacterAcrossThePaper) {
  const std::string dashes = testing::ToHex(std::string(48, '-') + "\n");
  EXPECT_EQ(Appended([](Builder& b) { b.Rule(U'-'); }), dashes);
  EXPECT_EQ(Appended([](Builder& b) { b.Rule(U'ñ'); }, 4), "A4 A4 A4 A4 0A");
  EXPECT_EQ(Appended([](Builder& b) { b.Rule(U'\u2550'); }, 2), "3D 3D 0A");  // ═ prints as =
  EXPECT_EQ(Appended([](Builder& b) { b.Rule(U'\u263A'); }, 0, 384),
            testing::ToHex(std::string(32, '?') + "\n"));
  EXPECT_EQ(Appended([](Builder& b) { b.Rule(U'*'); }, 0, 11), "0A");  // no character fits
}

// An opaque black picture: four 16-bit samples a pixel, the last being full alpha.
raster::Picture Black(int w, int h) {
  std::vector<std::uint16_t> rgba;
  for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {0, 0, 0, 65535});
  return raster::Picture(0, 0, w, h, std::move(rgba));
}

// The header gives the row width in bytes, rounded up, then the rows, low byte first. 100 dots
// need 13 bytes (0D); 576 need 72 (48). Height shrinks in proportion and is rounded down: 100 *
// 576 / 1000 = 57 (39).
TEST(BuilderTest, ImageWidthIsNeverEnlarged) {
  struct Case {
    int pic_w, pic_h;
    std::int64_t max_width, dots;
    std::string want_header;  // GS v 0 0 xL xH yL yH of the first band
  } cases[] = {
      {100, 10, 0, 576, "1D 76 30 00 0D 00 0A 00"},      // narrower than the paper: own width
      {1000, 100, 0, 576, "1D 76 30 00 48 00 39 00"},    // 576 wide, 57 rows
      {1000, 100, 700, 576, "1D 76 30 00 48 00 39 00"},  // above dots: dots
      {1000, 100, 200, 576, "1D 76 30 00 19 00 14 00"},  // 200 wide, 20 rows
      {1000, 100, -5, 384, "1D 76 30 00 30 00 26 00"},   // 384 wide, 38 rows
      {150, 10, 200, 576, "1D 76 30 00 13 00 0A 00"},    // asked 200, own width 150
  };
  for (const Case& c : cases) {
    const std::string got =
        Appended([&](Builder& b) { b.Image(Black(c.pic_w, c.pic_h), c.max_width, false); }, 0, c.dots);
    // Eight header bytes as hex are 3 * 8 - 1 = 23 characters; the pixels after them are not
    // compared here.
    EXPECT_EQ(got.substr(0, 23), c.want_header) << c.pic_w << " " << c.max_width << " " << c.dots;
  }
  // Nothing else is written: no alignment, no line feed.
  EXPECT_EQ(Appended([](Builder& b) { b.Image(Black(8, 1), 0, true); }), "1D 76 30 00 01 00 01 00 FF");
  // An empty picture still gives a valid command: one byte by one row, all white.
  EXPECT_EQ(Appended([](Builder& b) { b.Image(raster::Picture(), 0, false); }), "1D 76 30 00 01 00 01 00 00");
}

}  // namespace
}  // namespace corvane::escpos
