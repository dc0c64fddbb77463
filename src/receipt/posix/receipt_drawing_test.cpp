// Drawn receipts read back as a person or a scanner would: codes decoded with
// zbarimg, text read with tesseract, sizes and places measured from the dark
// dots. The pictures stay in the build folder's test-artefacts/receipts.
#include "receipt/receipt_drawing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "escpos/builder.h"
#include "escpos/ticket.h"
#include "escpos/tray_ticket.h"
#include "receipt/escpos_reader.h"
#include "receipt/png_encoder.h"
#include "testing/fake_platform.h"
#include "testing/posix/peers.h"
#include "testing/system_env.h"

namespace corvane::receipt {
namespace {

constexpr int kPaper = 576;

// The dark dots' bounding box of rows [top, bottom).
struct Box {
  // Start values that the first dark dot replaces. If there is no ink, dots stays 0 and the
  // measures mean nothing (width() gives -576, height() gives 1), so look at dots first.
  int left = kPaper, right = -1, top = -1, bottom = -1;
  int dots = 0;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  int middle() const { return (left + right) / 2; }
};

// Coordinates are those of the whole picture, not counted from top, and right and bottom are the
// last dark column and row themselves.
Box Ink(const Picture& p, int top, int bottom) {
  Box b;
  for (int y = top; y < std::min(bottom, p.height); ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (!p.Black(x, y)) continue;
      ++b.dots;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      if (b.top < 0) b.top = y;
      b.bottom = y;
    }
  }
  return b;
}

// Rows of ink separated by blank rows: the printed lines, top to bottom.
std::vector<Box> InkLines(const Picture& p) {
  std::vector<Box> lines;
  int start = -1;
  // Runs one row past the end, which counts as blank, so a line that touches the bottom edge is
  // closed as well. A single blank row ends a line: text made only of characters with a gap at the
  // same height, such as colons, would count as two.
  for (int y = 0; y <= p.height; ++y) {
    const bool blank = y == p.height || Ink(p, y, y + 1).dots == 0;
    if (!blank && start < 0) start = y;
    if (blank && start >= 0) {
      lines.push_back(Ink(p, start, y));
      start = -1;
    }
  }
  return lines;
}

// Each test gets a new drawer with an empty glyph cache, and the folder for the pictures exists
// before anything is written to it.
class ReceiptDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = NewReceiptDrawer(DefaultRegularFont(), DefaultBoldFont());
    ASSERT_TRUE(d.ok()) << d.error().message;
    drawer_ = std::move(d).value();
    std::filesystem::create_directories(CORVANE_ARTEFACTS);
  }

  // The job's only receipt, drawn and kept as NAME.png.
  Picture DrawOnly(const std::string& bytes, const std::string& name) {
    const Reading r = ReadJob(bytes, kPaper);
    EXPECT_EQ(r.receipts.size(), 1u);
    // The message after << is evaluated only when the check fails, so at(0) is not reached with an
    // empty list.
    EXPECT_TRUE(r.notes.empty()) << r.notes.at(0);
    Picture p = drawer_->Draw(r.receipts.at(0));
    Result<std::string> png = EncodePng(p);
    EXPECT_TRUE(png.ok());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a scanner or OCR program opens it by name.
    if (png.ok()) std::ofstream(Artefact(name), std::ios::binary) << png.value();
    return p;
  }

  static std::string Artefact(const std::string& name) {
    return std::string(CORVANE_ARTEFACTS) + "/" + name + ".png";
  }

  std::unique_ptr<ReceiptDrawer> drawer_;
};

TEST_F(ReceiptDrawing, QrCodesAndBarcodesScanAsTheirData) {
  struct Case {
    std::string name, qr, bar;
    int module;
  } cases[] = {
      {"codes-small", "https://corvane.example/t?id=7", "CV-000123", 3},
      {"codes-large", "Ñandú 12,50 € — ticket 998877", "abc/XYZ 0042", 8},
  };
  // The cases cover a small and a large QR module, and data both in plain ASCII and with accents,
  // a euro sign and a long dash.
  for (const Case& c : cases) {
    escpos::Builder b = escpos::NewBuilder(0, kPaper);
    b.Align("center");
    b.QR(c.qr, c.module);
    b.Feed(2);
    b.Barcode(c.bar);
    b.Cut();
    DrawOnly(b.Bytes(), c.name);
    // Binary output keeps zbarimg from converting the QR bytes to another character set; the UTF-8
    // of the second case could not be compared otherwise.
    const auto scan = testing::RunCommand({"zbarimg", "-q", "--raw", "-Sbinary", Artefact(c.name)});
    ASSERT_EQ(scan.exit_code, 0) << scan.output;
    // Both codes are in one output, so each is searched for without relying on their order.
    EXPECT_NE(scan.output.find(c.qr), std::string::npos) << scan.output;
    EXPECT_NE(scan.output.find(c.bar), std::string::npos) << scan.output;
  }
}

TEST_F(ReceiptDrawing, RasterPicturesAppearDotForDotAtTheirAlignment) {
  struct Case {
    const char* align;
    int left;
  } cases[] = {{"left", 0}, {"center", (kPaper - 40) / 2}, {"right", kPaper - 40}};
  // On paper of 576 dots the 40-dot picture must start at column 0, 268 or 536.
  for (const Case& c : cases) {
    // 40 x 150 dots: two raster bands, a pattern no shift or flip keeps.
    std::string bytes = "\x1B\x40\x1B\x61";
    // Completes the alignment command: 0 left, 1 centre, 2 right.
    bytes += static_cast<char>(c.align[0] == 'l' ? 0 : c.align[0] == 'c' ? 1 : 2);
    // The first column is black in each row, so the picture's left edge always has ink and a
    // sideways shift shows.
    auto black = [](int x, int y) { return (x * 3 + y * 5) % 11 < 3 || x == 0; };
    for (int y0 = 0; y0 < 150; y0 += 128) {
      const int rows = std::min(128, 150 - y0);
      // Five bytes make 40 dots; the bands have 128 and 22 rows.
      bytes += std::string("\x1D\x76\x30\x00\x05\x00", 6) + static_cast<char>(rows) + '\0';
      for (int y = y0; y < y0 + rows; ++y)
        for (int byte = 0; byte < 5; ++byte) {
          int v = 0;
          for (int bit = 0; bit < 8; ++bit) v |= black(byte * 8 + bit, y) << (7 - bit);
          bytes += static_cast<char>(v);
        }
    }
    const Picture p = DrawOnly(bytes, std::string("raster-") + c.align);
    // Exactly 150 rows means no gap between the bands and no paper added after them.
    ASSERT_EQ(p.height, 150) << c.align;
    int wrong = 0;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < kPaper; ++x) {
        // Paper beside the picture must be white, so stray ink counts as wrong just like a missing
        // dot.
        const bool want = x >= c.left && x < c.left + 40 && black(x - c.left, y);
        // Counting gives one failure for the picture instead of up to 86,400, one a dot.
        wrong += p.Black(x, y) != want;
      }
    EXPECT_EQ(wrong, 0) << c.align;
  }
}

TEST_F(ReceiptDrawing, StylesAndColumnsAppearWhereTheTicketPutsThem) {
  escpos::Builder b = escpos::NewBuilder(0, kPaper);
  // M nearly fills its cell, so the width of the ink comes close to the width of the cells: 6 x 12
  // = 72 dots.
  const std::string word = "MMMMMM";
  b.Text(word);  // plain, left
  b.Style(true, false, 1);
  b.Text(word);  // bold
  b.Style(false, false, 2);
  b.Align("center");
  b.Text(word);  // double, centred
  // Drops double size and centring, so the next word differs from the first in its alignment
  // alone.
  b.Reset();
  b.Align("right");
  b.Text(word);  // right
  b.Reset();
  escpos::TicketOp cols;
  cols.T = "cols";
  cols.Left = "Total";
  cols.Right = "12,50";
  // Prints both texts on one line, Total at the left edge and the amount at the right, which makes
  // the fifth line of ink.
  escpos::ApplyTicketOp(b, cols, testing::NoPictures());
  const std::vector<Box> lines = InkLines(DrawOnly(b.Bytes(), "styles"));
  ASSERT_EQ(lines.size(), 5u);
  const Box &plain = lines[0], &bold = lines[1], &big = lines[2], &right = lines[3], &columns = lines[4];
  EXPECT_LT(plain.left, 3);
  EXPECT_NEAR(plain.width(), 6 * 12, 6);
  // Bold must have over a quarter more dark dots than the same word in plain.
  EXPECT_GT(bold.dots, plain.dots * 5 / 4) << "bold is darker";
  // The remaining checks measure against the plain word instead of fixed numbers, so they hold for
  // another font with similar proportions.
  EXPECT_NEAR(big.width(), 2 * plain.width(), 4);
  EXPECT_NEAR(big.height(), 2 * plain.height(), 2);
  EXPECT_NEAR(big.middle(), kPaper / 2, 8);
  EXPECT_GT(right.right, kPaper - 4);
  EXPECT_NEAR(right.width(), plain.width(), 2);
  EXPECT_LT(columns.left, 3);
  EXPECT_GT(columns.right, kPaper - 4);
}

TEST_F(ReceiptDrawing, PlainTextReadsBackByOcr) {
  escpos::Builder b = escpos::NewBuilder(0, kPaper);
  b.Text("Cafe con leche      1,80");
  b.Text("Total a pagar      11,30");
  DrawOnly(b.Bytes(), "ocr");
  // Mode 6 tells tesseract to expect one even block of text.
  const auto read = testing::RunCommand({"tesseract", Artefact("ocr"), "stdout", "--psm", "6"});
  ASSERT_EQ(read.exit_code, 0) << read.output;
  // Searches for pieces, not whole lines, because the run of spaces before the amount need not
  // survive the OCR.
  EXPECT_NE(read.output.find("Cafe con leche"), std::string::npos) << read.output;
  EXPECT_NE(read.output.find("Total a pagar"), std::string::npos) << read.output;
  EXPECT_NE(read.output.find("11,30"), std::string::npos) << read.output;
}

TEST_F(ReceiptDrawing, TheTrayTestTicketIsDrawnWhole) {
  escpos::TicketEnv env{testing::NoPictures(), testing::SystemEnv()};
  auto bytes = escpos::BuildTicket(escpos::TestTicketParams(), env);
  ASSERT_TRUE(bytes.ok()) << bytes.error().message;
  const Picture p = DrawOnly(bytes.value(), "test-ticket");
  const auto scan = testing::RunCommand({"zbarimg", "-q", "--raw", Artefact("test-ticket")});
  // The line break after the address makes sure that the code's data ends there and does not
  // merely begin with it.
  EXPECT_NE(scan.output.find(std::string(escpos::kTestTicketUrl) + "\n"), std::string::npos) << scan.output;
  // The double-size title and the plain line under it, both centred; the
  // total's columns from edge to edge.
  const std::vector<Box> lines = InkLines(p);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_NEAR(lines[0].middle(), kPaper / 2, 8);
  EXPECT_NEAR(lines[1].middle(), kPaper / 2, 8);
  EXPECT_NEAR(lines[0].height(), 2 * (lines[1].height() - 5), 8);  // less the descender of "p"
  const Box& total = lines[6];
  EXPECT_LT(total.left, 8);  // side bearings, doubled
  EXPECT_GT(total.right, kPaper - 8);
}

}  // namespace
}  // namespace corvane::receipt
