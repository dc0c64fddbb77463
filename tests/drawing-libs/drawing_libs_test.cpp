// The Windows build's own FreeType, libqrencode and libzint (cmake/windows-deps/),
// exercised the way receipts are drawn: a glyph of DejaVu Sans Mono, a QR code
// and a CODE128 bar code, each checked against what the font's tables and the
// symbologies' rules say it must look like.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <qrencode.h>
#include <zint.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class FreeTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
    ASSERT_EQ(FT_New_Face(library_, CORVANE_TEST_FONT, 0, &face_), 0) << CORVANE_TEST_FONT;
  }
  void TearDown() override {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }

  // A rendered glyph's coverage as dark (>= 128) or light dots.
  std::vector<std::vector<bool>> Render(FT_ULong ch) {
    EXPECT_EQ(FT_Load_Char(face_, ch, FT_LOAD_RENDER), 0);
    const FT_Bitmap& bm = face_->glyph->bitmap;
    EXPECT_EQ(bm.pixel_mode, FT_PIXEL_MODE_GRAY);
    std::vector<std::vector<bool>> dots(bm.rows, std::vector<bool>(bm.width));
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned c = 0; c < bm.width; ++c) dots[r][c] = bm.buffer[r * bm.pitch + c] >= 128;
    return dots;
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

TEST_F(FreeTypeTest, IsTheReleaseThatWasBuilt) {
  FT_Int major = 0, minor = 0, patch = 0;
  FT_Library_Version(library_, &major, &minor, &patch);
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 12);
  EXPECT_EQ(patch, 1);
}

TEST_F(FreeTypeTest, OpensDejaVuSansMono) {
  EXPECT_STREQ(face_->family_name, "DejaVu Sans Mono");
  EXPECT_STREQ(face_->style_name, "Book");
  EXPECT_TRUE(FT_IS_SCALABLE(face_));
  EXPECT_TRUE(FT_IS_FIXED_WIDTH(face_));
  // The characters of code page 858 that receipts print, and one the font lacks.
  EXPECT_NE(FT_Get_Char_Index(face_, 'H'), 0u);
  EXPECT_NE(FT_Get_Char_Index(face_, 0x20AC), 0u);  // euro sign
  EXPECT_NE(FT_Get_Char_Index(face_, 0x00D1), 0u);  // capital N with tilde
  EXPECT_NE(FT_Get_Char_Index(face_, 0x2591), 0u);  // light shade
  EXPECT_EQ(FT_Get_Char_Index(face_, 0x1F600), 0u);  // an emoji
}

TEST_F(FreeTypeTest, EveryCharacterHasTheSameAdvance) {
  ASSERT_EQ(FT_Set_Pixel_Sizes(face_, 0, 48), 0);
  // The font's own advance width, scaled to 48 pixels per em.
  const double expected = face_->max_advance_width * 48.0 / face_->units_per_EM;
  for (FT_ULong ch : {FT_ULong{'i'}, FT_ULong{'W'}, FT_ULong{'.'}, FT_ULong{0x20AC}}) {
    ASSERT_EQ(FT_Load_Char(face_, ch, FT_LOAD_DEFAULT), 0);
    EXPECT_NEAR(face_->glyph->advance.x / 64.0, expected, 1.0) << "U+" << std::hex << ch;
  }
}

TEST_F(FreeTypeTest, DrawsAnH) {
  // The outline's height in font units, before any scaling or hinting.
  ASSERT_EQ(FT_Load_Char(face_, 'H', FT_LOAD_NO_SCALE), 0);
  const double height = face_->glyph->metrics.height * 48.0 / face_->units_per_EM;
  ASSERT_EQ(FT_Set_Pixel_Sizes(face_, 0, 48), 0);
  const auto dots = Render('H');
  const int rows = static_cast<int>(dots.size());
  ASSERT_GT(rows, 0);
  const int cols = static_cast<int>(dots[0].size());
  // As tall as its outline, standing on the baseline, narrower than its cell.
  EXPECT_GT(height, 30.0);
  EXPECT_NEAR(rows, height, 1.5);
  EXPECT_EQ(face_->glyph->bitmap_top, rows);
  EXPECT_LT(cols, face_->glyph->advance.x / 64);
  EXPECT_GT(cols, rows / 3);
  // Two stems from top to bottom, joined by a bar across the middle only.
  for (int r = 0; r < rows; ++r) {
    EXPECT_TRUE(dots[r][1]) << "left stem, row " << r;
    EXPECT_TRUE(dots[r][cols - 2]) << "right stem, row " << r;
  }
  const int mid = cols / 2;
  int bar_rows = 0, first_bar = -1;
  for (int r = 0; r < rows; ++r) {
    if (dots[r][mid]) {
      ++bar_rows;
      if (first_bar < 0) first_bar = r;
    }
  }
  EXPECT_GE(bar_rows, 2);
  EXPECT_LE(bar_rows, rows / 5);
  EXPECT_GT(first_bar, rows / 4);
  EXPECT_LT(first_bar + bar_rows, rows * 3 / 4);
}

// The symbol's modules, true for dark.
bool Module(const QRcode* code, int x, int y) { return code->data[y * code->width + x] & 1; }

// A finder pattern's 7x7 square with its top-left module at (x, y): a dark
// ring, a light ring and a dark 3x3 centre.
bool IsFinder(const QRcode* code, int x, int y) {
  for (int dy = 0; dy < 7; ++dy) {
    for (int dx = 0; dx < 7; ++dx) {
      const int ring = std::max(std::abs(dx - 3), std::abs(dy - 3));
      if (Module(code, x + dx, y + dy) != (ring != 2)) return false;
    }
  }
  return true;
}

TEST(QrencodeTest, IsTheReleaseThatWasBuilt) { EXPECT_STREQ(QRcode_APIVersionString(), "4.1.1"); }

TEST(QrencodeTest, EncodesAUrlAsVersion3) {
  const std::string url = "https://corvane.example/t/42";
  QRcode* code = QRcode_encodeData(static_cast<int>(url.size()),
                                   reinterpret_cast<const unsigned char*>(url.data()), 0, QR_ECLEVEL_M);
  ASSERT_NE(code, nullptr);
  // 28 bytes at level M: version 2 holds 26, version 3 holds 42.
  EXPECT_EQ(code->version, 3);
  ASSERT_EQ(code->width, 17 + 4 * code->version);
  const int w = code->width;
  EXPECT_TRUE(IsFinder(code, 0, 0));
  EXPECT_TRUE(IsFinder(code, w - 7, 0));
  EXPECT_TRUE(IsFinder(code, 0, w - 7));
  EXPECT_FALSE(IsFinder(code, w - 7, w - 7));
  // Light separators beside the finders, then the timing patterns between them.
  for (int i = 0; i < 8; ++i) {
    EXPECT_FALSE(Module(code, 7, i));
    EXPECT_FALSE(Module(code, i, 7));
    EXPECT_FALSE(Module(code, w - 8, i));
  }
  for (int i = 8; i < w - 8; ++i) {
    EXPECT_EQ(Module(code, i, 6), i % 2 == 0) << "row timing " << i;
    EXPECT_EQ(Module(code, 6, i), i % 2 == 0) << "column timing " << i;
  }
  // The dark module beside the bottom-left finder.
  EXPECT_TRUE(Module(code, 8, 4 * code->version + 9));
  QRcode_free(code);
}

TEST(QrencodeTest, RefusesMoreThanVersion40Holds) {
  const std::string huge(3000, 'x');  // version 40 at level H holds 1273 bytes
  QRcode* code = QRcode_encodeData(static_cast<int>(huge.size()),
                                   reinterpret_cast<const unsigned char*>(huge.data()), 0, QR_ECLEVEL_H);
  EXPECT_EQ(code, nullptr);
  if (code) QRcode_free(code);
}

TEST(ZintTest, IsTheReleaseThatWasBuilt) { EXPECT_EQ(ZBarcode_Version(), 21101); }

// The widths of the runs of dark and light modules from the first dark one.
std::vector<int> Runs(const std::vector<bool>& modules) {
  std::vector<int> runs;
  std::size_t i = 0;
  while (i < modules.size() && !modules[i]) ++i;
  while (i < modules.size()) {
    std::size_t j = i;
    while (j < modules.size() && modules[j] == modules[i]) ++j;
    runs.push_back(static_cast<int>(j - i));
    i = j;
  }
  if (!runs.empty() && runs.size() % 2 == 0) runs.pop_back();  // a light quiet zone after the stop
  return runs;
}

TEST(ZintTest, DrawsCode128OnePixelPerModule) {
  zint_symbol* s = ZBarcode_Create();
  ASSERT_NE(s, nullptr);
  s->symbology = BARCODE_CODE128;
  s->show_hrt = 0;
  s->scale = 0.5f;
  s->height = 1;
  const std::string data = "CORVANE-42";
  ASSERT_LT(ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())),
            ZINT_ERROR)
      << s->errtxt;
  ASSERT_LT(ZBarcode_Buffer(s, 0), ZINT_ERROR) << s->errtxt;
  ASSERT_GT(s->bitmap_height, 0);
  // Start B, ten characters of code set B, the check character: 11 modules
  // each; the stop: 13.
  const int modules = 11 * (1 + static_cast<int>(data.size()) + 1) + 13;
  EXPECT_EQ(s->width, modules);
  std::vector<bool> row;
  for (int x = 0; x < s->bitmap_width; ++x) {
    const unsigned char* px = s->bitmap + (s->bitmap_height / 2 * s->bitmap_width + x) * 3;
    EXPECT_TRUE((px[0] < 128) == (px[1] < 128) && (px[1] < 128) == (px[2] < 128)) << "grey at " << x;
    row.push_back(px[0] < 128);
  }
  const std::vector<int> runs = Runs(row);
  int total = 0;
  for (int r : runs) total += r;
  EXPECT_EQ(total, modules);
  // Every symbol: three bars and three spaces over 11 modules, the bars' an
  // even number of them; the stop adds a last bar of two.
  ASSERT_EQ(runs.size(), 6 * (data.size() + 2) + 7);
  const std::vector<int> start_b = {2, 1, 1, 2, 1, 4};
  const std::vector<int> stop = {2, 3, 3, 1, 1, 1, 2};
  EXPECT_EQ(std::vector<int>(runs.begin(), runs.begin() + 6), start_b);
  EXPECT_EQ(std::vector<int>(runs.end() - 7, runs.end()), stop);
  for (std::size_t sym = 0; sym + 7 < runs.size(); sym += 6) {
    int width = 0, bars = 0;
    for (int k = 0; k < 6; ++k) {
      width += runs[sym + k];
      if (k % 2 == 0) bars += runs[sym + k];
    }
    EXPECT_EQ(width, 11) << "symbol " << sym / 6;
    EXPECT_EQ(bars % 2, 0) << "symbol " << sym / 6;
  }
  // Every row of the picture is the same.
  for (int y = 0; y < s->bitmap_height; ++y)
    EXPECT_EQ(std::memcmp(s->bitmap + y * s->bitmap_width * 3, s->bitmap, s->bitmap_width * 3), 0) << "row " << y;
  ZBarcode_Delete(s);
}

TEST(ZintTest, RefusesLettersInUpcA) {
  zint_symbol* s = ZBarcode_Create();
  ASSERT_NE(s, nullptr);
  s->symbology = BARCODE_UPCA;
  const std::string letters = "ABCDEFGHIJK";
  EXPECT_GE(ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(letters.data()),
                            static_cast<int>(letters.size())),
            ZINT_ERROR);
  ZBarcode_Delete(s);
}

}  // namespace
