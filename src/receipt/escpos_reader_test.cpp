// What the reader understands of the agent's own command streams and of
// streams it does not know.
#include "receipt/escpos_reader.h"

#include <gtest/gtest.h>

#include "escpos/builder.h"
#include "raster/raster_bytes.h"

namespace corvane::receipt {
namespace {

using namespace std::string_literals;

// Picks out the blocks of one kind in printing order and skips the rest, so a test can ignore the
// feeds and markers around what it checks. It returns copies, which is why a caller may pass a
// receipt of a temporary Reading and keep the result.
template <typename T>
std::vector<T> BlocksOf(const Receipt& r) {
  std::vector<T> out;
  for (const Block& b : r.blocks)
    if (const T* t = std::get_if<T>(&b)) out.push_back(*t);
  return out;
}

// Joins the raw code page 858 bytes, not UTF-8: an ñ comes back as the single byte A4. Columns and
// styles are left out and need their own checks.
std::string TextOf(const TextLine& line) {
  std::string s;
  for (const Cell& c : line.cells) s += static_cast<char>(c.byte);
  return s;
}

TEST(EscposReader, StyledTextKeepsThePrintersState) {
  escpos::Builder b = escpos::NewBuilder(0, 576);
  b.Align("center");
  b.Style(true, true, 2);
  b.Text("Añ");
  b.Reset();
  b.Text("x");
  const Reading r = ReadJob(b.Bytes(), 576);
  ASSERT_EQ(r.receipts.size(), 1u);
  EXPECT_TRUE(r.notes.empty());
  const auto lines = BlocksOf<TextLine>(r.receipts[0]);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(TextOf(lines[0]), "A\xA4");  // code page 858
  EXPECT_EQ(lines[0].align, Align::kCenter);
  // A font A cell is 12 x 24 dots, so at double size the line is 48 dots high and the second cell
  // starts at column 24.
  EXPECT_EQ(lines[0].height, 48);
  EXPECT_EQ(lines[0].cells[1].x, 24);
  const CellStyle& s = lines[0].cells[0].style;
  EXPECT_EQ(std::tie(s.width, s.height, s.bold, s.underline), std::make_tuple(2, 2, true, 1));
  EXPECT_EQ(lines[1].align, Align::kLeft);
  EXPECT_EQ(lines[1].height, 30);
  EXPECT_FALSE(lines[1].cells[0].style.bold);
}

TEST(EscposReader, LongLinesWrapAtThePaperEdge) {
  // 576 dots hold 576 / 12 = 48 font A cells, so the 49th character opens a second line.
  const Reading r = ReadJob(std::string(49, 'a') + "\n", 576);
  const auto lines = BlocksOf<TextLine>(r.receipts.at(0));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].cells.size(), 48u);
  EXPECT_EQ(lines[1].cells.size(), 1u);
}

TEST(EscposReader, RasterBandsStackIntoThePicture) {
  // 16 x 300 dots: a diagonal-ish pattern that shows any row or bit out of place.
  const int w = 16, h = 300;
  std::string bytes;
  std::vector<std::uint8_t> want;
  for (int y0 = 0; y0 < h; y0 += 128) {
    const int rows = std::min(128, h - y0);
    // The length 4 is spelled out because the literal holds a NUL that would otherwise end it.
    // Width in bytes and row count follow, each as a low and a high byte: 16 dots give 02 00, and
    // the 300 rows go out as bands of 128, 128 and 44.
    bytes +=
        std::string("\x1D\x76\x30\x00", 4) + static_cast<char>(w / 8) + '\0' + static_cast<char>(rows) + '\0';
    for (int y = y0; y < y0 + rows; ++y) {
      for (int byte = 0; byte < w / 8; ++byte) {
        std::uint8_t v = 0;
        for (int bit = 0; bit < 8; ++bit) {
          // Each row is the one above moved one dot to the left: row 0 is black at 0, 7 and 14,
          // row 1 at 6 and 13. A lost row or a swapped bit therefore changes the comparison.
          const bool black = (byte * 8 + bit + y) % 7 == 0;
          // The leftmost dot is the highest bit of its byte.
          v |= black << (7 - bit);
          want.push_back(black);
        }
        bytes += static_cast<char>(v);
      }
    }
  }
  // Right alignment is set once, before the first band, and has to hold for all three. Each band
  // stays a Raster of its own, so the dots are joined again before they are compared.
  const auto pictures = BlocksOf<Raster>(ReadJob("\x1B\x61\x02" + bytes, 576).receipts.at(0));
  ASSERT_EQ(pictures.size(), 3u);
  std::vector<std::uint8_t> got;
  for (const Raster& p : pictures) {
    EXPECT_EQ(p.width, w);
    EXPECT_EQ(p.align, Align::kRight);
    got.insert(got.end(), p.dots.begin(), p.dots.end());
  }
  EXPECT_EQ(got, want);
}

TEST(EscposReader, QrCodesAndBarcodesCarryTheirData) {
  escpos::Builder b = escpos::NewBuilder(0, 576);
  b.Align("center");
  b.QR("https://corvane.example/x?a=1", 5);
  b.Barcode("AB-12/3");
  const Reading r = ReadJob(b.Bytes(), 576);
  EXPECT_TRUE(r.notes.empty());
  const auto qrs = BlocksOf<Qr>(r.receipts.at(0));
  ASSERT_EQ(qrs.size(), 1u);
  EXPECT_EQ(qrs[0].data, "https://corvane.example/x?a=1");
  EXPECT_EQ(std::tie(qrs[0].module, qrs[0].level, qrs[0].align), std::make_tuple(5, 'M', Align::kCenter));
  const auto bars = BlocksOf<Barcode>(r.receipts.at(0));
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].data, "AB-12/3");
  EXPECT_EQ(std::tie(bars[0].type, bars[0].module, bars[0].height, bars[0].hri),
            std::make_tuple(73, 2, 80, 2));
}

// In the raw data {B and {C choose a code set and {{ stands for one brace. In set C a byte carries
// two digits, so 0C 22 05 reads as 12, 34, 05, with the leading zero kept.
TEST(EscposReader, Code128CodeSetsBecomeTheirCharacters) {
  struct Case {
    std::string raw, data;
  } cases[] = {
      {"{BAbc", "Abc"},
      {"{B{{x", "{x"},
      {"{C\x0c\x22\x05", "123405"},
      {"{Bab{C\x63", "ab99"},
  };
  for (const Case& c : cases) {
    // This form of the barcode command, type 49 hex or 73, is followed by a length byte that also
    // counts the code set switches: {BAbc is sent as 5.
    const std::string cmd = std::string("\x1D\x6B\x49", 3) + static_cast<char>(c.raw.size()) + c.raw;
    const auto bars = BlocksOf<Barcode>(ReadJob(cmd, 576).receipts.at(0));
    ASSERT_EQ(bars.size(), 1u) << c.raw;
    EXPECT_EQ(bars[0].data, c.data) << c.raw;
  }
}

TEST(EscposReader, CutsSplitReceiptsAndTheDrawerIsMarked) {
  escpos::Builder b = escpos::NewBuilder(0, 576);
  b.Text("uno");
  b.Cut();
  b.Drawer();
  // The drawer pulse comes after the first cut, so its marker belongs to the second receipt. The
  // text after the last cut forms a third one with cut left false.
  b.Text("dos");
  b.Cut();
  b.Text("resto sin cortar");
  const Reading r = ReadJob(b.Bytes(), 576);
  ASSERT_EQ(r.receipts.size(), 3u);
  EXPECT_TRUE(r.receipts[0].cut);
  EXPECT_TRUE(r.receipts[1].cut);
  EXPECT_FALSE(r.receipts[2].cut);
  const auto marks = BlocksOf<Marker>(r.receipts[1]);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].text, "cajón");
  EXPECT_EQ(TextOf(BlocksOf<TextLine>(r.receipts[2]).at(0)), "resto sin cortar");
}

TEST(EscposReader, UnknownAndCutShortCommandsAreMarkedAndNoted) {
  // Each case must give one note, with the same text as a marker in the receipt. The text read
  // afterwards shows how many bytes the command used up: the 1D 28 6B case announces 3 bytes,
  // which are skipped before z. The raster case promises 16 x 16 = 256 bytes and brings one, and
  // the last barcode lacks its closing NUL, so nothing is left to read.
  struct Case {
    std::string bytes;
    std::string note;
    std::string text_after;  // what is still read after the command
  } cases[] = {
      {"\x1B~x\n", "comando desconocido: 1B 7E", "x"},
      {"\x1D\x28\x6B\x03\x00\x30\x41\x00z\n"s, "comando no dibujado: 1D 28 6B", "z"},
      {std::string("\x1Bt\x02q\n"), "tabla de caracteres distinta de 858; se dibuja 858: 1B 74 02", "q"},
      {"\x0C"
       "w\n",
       "control: 0C", "w"},
      {"\x1D\x76\x30\x00\x10\x00\x10\x00\xFF"s, "comando incompleto: 1D 76 30 00", ""},
      {"\x1D\x6B\x02"
       "1234",
       "comando incompleto: 1D 6B 02", ""},
  };
  for (const Case& c : cases) {
    const Reading r = ReadJob(c.bytes, 576);
    ASSERT_EQ(r.notes.size(), 1u) << c.note;
    EXPECT_EQ(r.notes[0], c.note);
    ASSERT_EQ(r.receipts.size(), 1u) << c.note;
    const auto marks = BlocksOf<Marker>(r.receipts[0]);
    ASSERT_EQ(marks.size(), 1u) << c.note;
    EXPECT_EQ(marks[0].text, c.note);
    const auto lines = BlocksOf<TextLine>(r.receipts[0]);
    EXPECT_EQ(lines.empty() ? "" : TextOf(lines[0]), c.text_after) << c.note;
  }
}

TEST(EscposReader, EndlessPaperIsCutShortWithANote) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += "\x1B\x64\xFF";  // 300 x 255 lines
  // A raster sent once the paper has run out. The heights must still add up to exactly
  // kMaxReceiptDots, and the job gets one note, not one for each block left out.
  bytes += "\x1D\x76\x30\x00\x01\x00\x10\x00"s + std::string(16, '\xFF');
  const Reading r = ReadJob(bytes, 576);
  ASSERT_EQ(r.receipts.size(), 1u);
  int height = 0;
  for (const Feed& f : BlocksOf<Feed>(r.receipts[0])) height += f.dots;
  for (const Raster& p : BlocksOf<Raster>(r.receipts[0])) height += p.height;
  EXPECT_EQ(height, kMaxReceiptDots);
  EXPECT_EQ(r.notes, std::vector<std::string>{"recibo demasiado largo: se deja fuera el resto"});
}

}  // namespace
}  // namespace corvane::receipt
