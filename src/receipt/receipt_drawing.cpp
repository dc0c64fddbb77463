/*
 * Draws the blocks of a receipt down a canvas of one byte per dot: text with FreeType, QR codes
 * with libqrencode and barcodes with zint. Draw keeps the current row y; the DrawBlock overload
 * for each kind draws at y and returns the paper it takes. A block that would pass kMaxReceiptDots
 * is not drawn but still returns its height, which ends the drawing. Codes that cannot be made
 * become a framed message. Glyphs are rendered once at magnification 1, cached in the drawer and
 * enlarged as they are drawn.
 */
#include "receipt/receipt_drawing.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <qrencode.h>
#include <zint.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "escpos/cp858.h"
#include "receipt/escpos_reader.h"
#include "util/utf8.h"

namespace corvane::receipt {
namespace {

// The pixel sizes follow from the cell widths: a character of the default DejaVu Sans Mono is
// about 0.6 of its size wide, so 20 pixels fill 12 dots and 15 fill 9.
constexpr int kFontAWidth = 12, kFontAHeight = 24, kFontAPixels = 20;
constexpr int kFontBWidth = 9, kFontBHeight = 17, kFontBPixels = 15;
// A 24-dot line of text with 4 dots above and below.
constexpr int kMarkerHeight = 32;

// A character cell at magnification 1: one byte per dot.
struct Glyph {
  int width = 0, height = 0;
  std::vector<std::uint8_t> dots;
};

// Paper of fixed width that grows downwards as blocks need it. New rows are white, and dots set
// outside the existing area are dropped.
class Canvas {
 public:
  explicit Canvas(int width) { pic_.width = width; }

  // Makes rows [0, y + h) exist, within the tallest receipt.
  bool Grow(int y, int h) {
    // When the block does not fit, the canvas still grows to the limit but the result is false, so
    // the caller skips its ink and the rest of the paper stays blank.
    const int want = std::min(y + h, kMaxReceiptDots);
    if (want > pic_.height) {
      pic_.height = want;
      pic_.dots.resize(static_cast<std::size_t>(pic_.width) * want, 0);
    }
    return y + h <= kMaxReceiptDots;
  }
  // Cuts off ink at the paper's edges, so callers need not check columns. Rows have to exist
  // through Grow first, or their ink is lost without a sign.
  void Set(int x, int y, std::uint8_t v) {
    if (x >= 0 && x < pic_.width && y >= 0 && y < pic_.height)
      pic_.dots[static_cast<std::size_t>(y) * pic_.width + x] = v;
  }
  void Fill(int x, int y, int w, int h, std::uint8_t v) {
    for (int r = y; r < y + h; ++r)
      for (int c = x; c < x + w; ++c) Set(c, r, v);
  }
  // Moves the dots out instead of copying them; the canvas is finished after this.
  Picture Take() && { return std::move(pic_); }
  int width() const { return pic_.width; }

 private:
  Picture pic_;
};

// A 40-dot picture on 576 dots starts at 268 when centred and at 536 on the right. Content wider
// than the room starts at 0, whatever the alignment, and runs over on the right.
int Offset(Align align, int room, int content) {
  const int free = std::max(room - content, 0);
  return align == Align::kCenter ? free / 2 : align == Align::kRight ? free : 0;
}

// Drawing fills the glyph cache and changes the size set on the shared faces, so calls on one
// drawer must not overlap.
class FreeTypeDrawer : public ReceiptDrawer {
 public:
  // Faces go before the library, which would release them itself and leave these pointers
  // dangling. The null checks cover a drawer whose Open stopped halfway.
  ~FreeTypeDrawer() override {
    for (FT_Face f : faces_)
      if (f) FT_Done_Face(f);
    if (library_) FT_Done_FreeType(library_);
  }

  // Each font's file as bytes, and what to call it in an error.
  Status Open(std::string regular, std::string bold, const std::string names[2]) {
    // FreeType calls return 0 on success, so a true result is a failure here and below.
    if (FT_Init_FreeType(&library_)) return MakeError("FreeType no se puede iniciar");
    // The bytes move into the members before the faces are made, because FreeType keeps a pointer
    // to them and makes no copy. They must not change while the faces live.
    files_[0] = std::move(regular);
    files_[1] = std::move(bold);
    for (int i = 0; i < 2; ++i) {
      if (FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(files_[i].data()),
                             static_cast<FT_Long>(files_[i].size()), 0, &faces_[i]))
        return MakeError("no se puede leer la fuente " + names[i]);
    }
    return Status::Ok();
  }

  Picture Draw(const Receipt& receipt) override {
    Canvas canvas(receipt.width);
    int y = 0;
    for (const Block& block : receipt.blocks) {
      // The block's type picks the overload at compile time; a new kind in Block does not build
      // until it has a DrawBlock.
      y += std::visit([&](const auto& b) { return DrawBlock(canvas, y, b); }, block);
      if (y >= kMaxReceiptDots) break;
    }
    // A feed draws nothing and does not grow the canvas, so blank paper at the end of the receipt
    // is added here.
    canvas.Grow(y, 0);
    return std::move(canvas).Take();
  }

 private:
  // Each returns the dots of paper the block takes.
  int DrawBlock(Canvas& c, int y, const TextLine& line) {
    if (!c.Grow(y, line.height)) return line.height;
    int content = 0, tallest = 0;
    for (const Cell& cell : line.cells) {
      // Cells carry their own columns, so the content's width is the furthest right edge, not the
      // sum of the widths.
      content = std::max(content, cell.x + CellWidth(cell.style));
      tallest = std::max(tallest, CellHeight(cell.style));
    }
    const int left = line.left + Offset(line.align, line.area, content);
    for (const Cell& cell : line.cells) {
      // Cells stand on a common bottom edge: a 24-dot cell beside a 48-dot one starts 24 dots
      // lower.
      DrawCell(c, left + cell.x, y + tallest - CellHeight(cell.style), escpos::CP858Char(cell.byte),
               cell.style);
    }
    return line.height;
  }

  int DrawBlock(Canvas& c, int y, const Raster& r) {
    if (!c.Grow(y, r.height)) return r.height;
    // Pictures and codes are aligned on the full paper width; only text lines have a margin and an
    // area.
    const int left = Offset(r.align, c.width(), r.width);
    for (int row = 0; row < r.height; ++row)
      for (int col = 0; col < r.width; ++col)
        if (r.dots[static_cast<std::size_t>(row) * r.width + col]) c.Set(left + col, y + row, 1);
    return r.height;
  }

  int DrawBlock(Canvas& c, int y, const Qr& qr) {
    const QRecLevel levels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    // A level other than M, Q or H is drawn as L.
    const int level = qr.level == 'M' ? 1 : qr.level == 'Q' ? 2 : qr.level == 'H' ? 3 : 0;
    QRcode* code = qr.data.empty() ? nullptr
                                   : QRcode_encodeData(static_cast<int>(qr.data.size()),
                                                       reinterpret_cast<const unsigned char*>(qr.data.data()),
                                                       0, levels[level]);
    // A null code means either no data or an encoding that failed, and the length of the data
    // tells which message to show.
    if (!code) return DrawBlock(c, y, Marker{qr.data.empty() ? "QR sin datos" : "QR con demasiados datos"});
    // The size is that of the code alone, with no white border added: 21 modules of 5 dots take
    // 105.
    const int side = code->width * qr.module;
    const int left = Offset(qr.align, c.width(), side);
    if (c.Grow(y, side)) {
      for (int my = 0; my < code->width; ++my)
        for (int mx = 0; mx < code->width; ++mx)
          if (code->data[my * code->width + mx] & 1)
            c.Fill(left + mx * qr.module, y + my * qr.module, qr.module, qr.module, 1);
    }
    // Reached whether or not the code fitted on the paper, so it is freed either way.
    QRcode_free(code);
    return side;
  }

  int DrawBlock(Canvas& c, int y, const Barcode& bar) {
    std::vector<bool> modules;
    std::string error;
    if (!BarModules(bar, modules, error)) return DrawBlock(c, y, Marker{error});
    const int width = static_cast<int>(modules.size()) * bar.module;
    // Bars that are too wide are replaced by a message, since cutting them off would leave a code
    // that cannot be scanned.
    if (width > c.width()) return DrawBlock(c, y, Marker{"código de barras más ancho que el papel"});
    // Counts the dots used below y, so text above the bars pushes them down. Bit 1 of hri puts
    // text above and bit 2 below, so 3 does both; bars of 80 dots with text below take 80 + 28 =
    // 108.
    int used = 0;
    if (bar.hri & 1) used += HriLine(c, y, bar);
    const int left = Offset(bar.align, c.width(), width);
    if (c.Grow(y + used, bar.height)) {
      for (std::size_t i = 0; i < modules.size(); ++i)
        if (modules[i]) c.Fill(left + static_cast<int>(i) * bar.module, y + used, bar.module, bar.height, 1);
    }
    used += bar.height;
    if (bar.hri & 2) used += HriLine(c, y + used, bar);
    return used;
  }

  int DrawBlock(Canvas&, int, const Feed& f) { return f.dots; }

  // A dashed frame across the paper with the text inside, centred.
  int DrawBlock(Canvas& c, int y, const Marker& m) {
    if (!c.Grow(y, kMarkerHeight)) return kMarkerHeight;
    // Dashes of 4 dots with gaps of 4, on the frame's rows 1 and 30.
    for (int x = 0; x < c.width(); x += 8) {
      c.Fill(x, y + 1, 4, 1, 1);
      c.Fill(x, y + kMarkerHeight - 2, 4, 1, 1);
    }
    DrawText(c, y + (kMarkerHeight - kFontAHeight) / 2, Align::kCenter, m.text);
    return kMarkerHeight;
  }

  int HriLine(Canvas& c, int y, const Barcode& bar) {
    // 28 dots: the text with 2 blank rows on either side.
    if (!c.Grow(y, kFontAHeight + 4)) return kFontAHeight + 4;
    DrawText(c, y + 2, bar.align, bar.data);
    return kFontAHeight + 4;
  }

  // UTF-8 text in font A on one line, cut at the paper's edge.
  void DrawText(Canvas& c, int y, Align align, const std::string& text) {
    std::vector<char32_t> chars;
    for (std::size_t i = 0; i < text.size();) {
      char32_t ch = 0;
      // Moves on by the number of bytes decoded, so the loop relies on DecodeUtf8 returning at
      // least 1.
      i += DecodeUtf8(text, i, ch);
      chars.push_back(ch);
    }
    // 576 dots hold 48 characters. The text is cut before it is aligned, so a long one keeps its
    // beginning.
    const int fit = std::min<int>(static_cast<int>(chars.size()), c.width() / kFontAWidth);
    const int left = Offset(align, c.width(), fit * kFontAWidth);
    for (int i = 0; i < fit; ++i) DrawCell(c, left + i * kFontAWidth, y, chars[i], CellStyle{});
  }

  // Fills modules with one entry per narrowest bar or gap, true for black. On failure it returns
  // false with the reason in error, and modules stays empty.
  bool BarModules(const Barcode& bar, std::vector<bool>& modules, std::string& error) {
    static const std::map<int, int> kSymbologies = {
        {65, BARCODE_UPCA},    {66, BARCODE_UPCE},   {67, BARCODE_EANX},
        {68, BARCODE_EANX},    {69, BARCODE_CODE39}, {70, BARCODE_C25INTER},
        {71, BARCODE_CODABAR}, {72, BARCODE_CODE93}, {73, BARCODE_CODE128}};
    auto it = kSymbologies.find(bar.type);
    if (it == kSymbologies.end()) {
      error = "código de barras de tipo " + std::to_string(bar.type) + " no dibujado";
      return false;
    }
    zint_symbol* s = ZBarcode_Create();
    s->symbology = it->second;
    s->show_hrt = 0;
    s->scale = 0.5f;  // one pixel per module
    // The least height will do, since a single row of the picture is read and DrawBlock gives the
    // bars their real height.
    s->height = 1;
    std::string data = bar.data;
    // CODE39 on paper carries its start and stop asterisks; zint adds its own.
    if (s->symbology == BARCODE_CODE39 && data.size() >= 2 && data.front() == '*' && data.back() == '*') {
      // *AB* is encoded as AB, while ** leaves nothing and ends as missing data.
      data = data.substr(1, data.size() - 2);
    }
    // Each step needs the one before, and empty data never reaches zint. Results below ZINT_ERROR
    // are warnings, and the code is still drawn.
    bool ok = !data.empty() &&
              ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(data.data()),
                              static_cast<int>(data.size())) < ZINT_ERROR &&
              ZBarcode_Buffer(s, 0) < ZINT_ERROR && s->bitmap_height > 0;
    if (ok) {
      // The middle row of zint's picture: one pixel per module, RGB.
      const int row = s->bitmap_height / 2;
      for (int x = 0; x < s->bitmap_width; ++x) {
        // The picture is black and white, so the first of a pixel's three colour bytes decides.
        modules.push_back(s->bitmap[(row * s->bitmap_width + x) * 3] < 128);
      }
    } else {
      // errtxt belongs to the symbol, so it is copied before the symbol is deleted below.
      error = "código de barras no válido: " + std::string(data.empty() ? "sin datos" : s->errtxt);
    }
    ZBarcode_Delete(s);
    return ok;
  }

  static int CellWidth(const CellStyle& s) { return (s.font_b ? kFontBWidth : kFontAWidth) * s.width; }
  static int CellHeight(const CellStyle& s) { return (s.font_b ? kFontBHeight : kFontAHeight) * s.height; }

  void DrawCell(Canvas& c, int x, int y, char32_t ch, const CellStyle& style) {
    const Glyph& g = GlyphFor(ch, style.font_b, style.bold);
    const int w = g.width * style.width, h = g.height * style.height;
    const std::uint8_t ink = style.reverse ? 0 : 1;
    // Reversed cells are filled black first and the character is then cleared out of them, along
    // with its underline.
    if (style.reverse) c.Fill(x, y, w, h, 1);
    // Enlarges by repeating dots: at width 2, columns 0 and 1 both read glyph dot 0.
    for (int r = 0; r < h; ++r)
      for (int col = 0; col < w; ++col)
        if (g.dots[static_cast<std::size_t>(r / style.height) * g.width + col / style.width])
          c.Set(x + col, y + r, ink);
    if (style.underline > 0) c.Fill(x, y + h - style.underline, w, style.underline, ink);
  }

  // The reference stays valid as the cache grows, because a std::map does not move its entries.
  const Glyph& GlyphFor(char32_t ch, bool font_b, bool bold) {
    const auto key = std::make_tuple(ch, font_b, bold);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second;
    Glyph g;
    g.width = font_b ? kFontBWidth : kFontAWidth;
    g.height = font_b ? kFontBHeight : kFontAHeight;
    g.dots.assign(static_cast<std::size_t>(g.width) * g.height, 0);
    FT_Face face = faces_[bold ? 1 : 0];
    // Both fonts share a face, so the size is set for each new glyph. If the size or the character
    // fails to load, the blank cell is cached and drawn.
    if (!FT_Set_Pixel_Sizes(face, 0, font_b ? kFontBPixels : kFontAPixels) &&
        !FT_Load_Char(face, ch, FT_LOAD_RENDER)) {
      const FT_Bitmap& bm = face->glyph->bitmap;
      // FreeType gives the ascender in 64ths of a pixel. It places the baseline, and bitmap_top
      // counts upwards from there to the glyph's first row.
      const int baseline = static_cast<int>(face->size->metrics.ascender >> 6);
      const int left = face->glyph->bitmap_left, top = baseline - face->glyph->bitmap_top;
      for (unsigned r = 0; r < bm.rows; ++r) {
        for (unsigned col = 0; col < bm.width; ++col) {
          const int gx = left + static_cast<int>(col), gy = top + static_cast<int>(r);
          // Ink that sticks out of the cell is dropped, so it cannot run into a neighbour.
          if (gx < 0 || gy < 0 || gx >= g.width || gy >= g.height) continue;
          // The rendering is in greys from 0 to 255, and dots from the middle up become black.
          // Rows in the buffer are pitch bytes apart, which may be more than the width.
          if (bm.buffer[r * bm.pitch + col] >= 128) g.dots[static_cast<std::size_t>(gy) * g.width + gx] = 1;
        }
      }
    }
    // The columns go from right to left so that each dot takes its neighbour's old value; the
    // other way round, one dot would smear to the cell's right edge.
    if (bold) {
      // Emphasis as printers do it: the bold face struck again one dot to the right.
      for (int r = 0; r < g.height; ++r)
        for (int col = g.width - 1; col > 0; --col)
          g.dots[r * g.width + col] |= g.dots[r * g.width + col - 1];
    }
    return glyphs_.emplace(key, std::move(g)).first->second;
  }

  std::string files_[2];  // FreeType reads the faces from these as it draws
  FT_Library library_ = nullptr;
  FT_Face faces_[2] = {nullptr, nullptr};
  // Keyed by character, font B and bold. Magnification, underline and reverse are applied while
  // drawing and need no entries of their own.
  std::map<std::tuple<char32_t, bool, bool>, Glyph> glyphs_;
};

}  // namespace

// Takes the fonts as bytes already in memory; with no path to show, an error names them normal or
// negrita.
Result<std::unique_ptr<ReceiptDrawer>> NewReceiptDrawerOf(std::string regular, std::string bold) {
  auto drawer = std::make_unique<FreeTypeDrawer>();
  const std::string names[2] = {"normal", "negrita"};
  Status s = drawer->Open(std::move(regular), std::move(bold), names);
  if (!s.ok()) return s.error();
  return std::unique_ptr<ReceiptDrawer>(std::move(drawer));
}

Result<std::unique_ptr<ReceiptDrawer>> NewReceiptDrawer(const std::string& regular_font,
                                                        const std::string& bold_font) {
  std::string bytes[2];
  const std::string files[2] = {regular_font, bold_font};
  for (int i = 0; i < 2; ++i) {
    std::ifstream in(files[i], std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    // Tested after the read, so it catches a file that did not open. The error gives its path.
    if (!in) return MakeError("no se puede leer la fuente " + files[i]);
    bytes[i] = all.str();
  }
  auto drawer = std::make_unique<FreeTypeDrawer>();
  Status s = drawer->Open(std::move(bytes[0]), std::move(bytes[1]), files);
  if (!s.ok()) return s.error();
  return std::unique_ptr<ReceiptDrawer>(std::move(drawer));
}

// Nothing is checked here; a machine without these files gets its error from NewReceiptDrawer.
std::string DefaultRegularFont() { return "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"; }
std::string DefaultBoldFont() { return "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"; }

}  // namespace corvane::receipt
