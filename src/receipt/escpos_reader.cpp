/*
 * Turns the bytes of an ESC/POS job into receipts, each a list of blocks (text lines, feeds,
 * images, bar codes, QR codes, markers) with a running count of the dots of height used. Step
 * reads one character or command at a time and hands commands to Esc, Gs, Fs or Dle, which change
 * the settings in state_ or produce a block. Characters gather in line_ until something prints
 * them, and code that adds a picture, code or marker calls PrintPending first so the blocks keep
 * the order of the paper. EndReceipt files the finished receipt and starts the next with the same
 * settings.
 */
#include "receipt/escpos_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "util/hex.h"

namespace corvane::receipt {
namespace {

constexpr std::uint8_t kHt = 0x09, kLf = 0x0A, kCr = 0x0D, kDle = 0x10, kEsc = 0x1B, kFs = 0x1C, kGs = 0x1D;
constexpr int kDefaultSpacing = 30;
constexpr int kCodePage858 = 19;
constexpr int kTabCells = 8;

// "1B 7E": how a command's bytes are named in markers and notes.
std::string Hex(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += HexByteUpper(c);
  }
  return out;
}

// Takes the parameter as a number or as its digit character, so 1 and '1' both centre; any other
// value, 0 and '0' included, means left.
Align AlignOf(int n) {
  switch (n) {
    case 1:
    case '1':
      return Align::kCenter;
    case 2:
    case '2':
      return Align::kRight;
    default:
      return Align::kLeft;
  }
}

// The bars' content of a CODE128 command: code set switches ({A {B {C) and
// function codes left out, "{{" as "{", code set C's bytes as two digits.
std::string Code128Data(std::string_view raw) {
  std::string out;
  // Data that names no code set is read as set B. For example "{BNo{C" followed by the bytes 12
  // and 34 gives "No1234".
  char set = 'B';
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto c = static_cast<unsigned char>(raw[i]);
    // The byte after "{" is consumed with it, whatever it is. A "{" that ends the data has no
    // partner and falls through to be treated as data.
    if (c == '{' && i + 1 < raw.size()) {
      const char sel = raw[++i];
      if (sel == 'A' || sel == 'B' || sel == 'C') set = sel;
      if (sel == '{') out += '{';
      continue;
    }
    if (set == 'C') {
      // Both digits are written, so byte 7 becomes "07" and the pairs stay aligned.
      out += static_cast<char>('0' + c / 10 % 10);
      out += static_cast<char>('0' + c % 10);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// What commands set and later ones use. ESC @ puts back these defaults; a cut does not, so
// settings carry over from one receipt to the next.
struct State {
  CellStyle style;
  Align align = Align::kLeft;
  int spacing = kDefaultSpacing;
  int right_spacing = 0;
  int left = 0;
  int area = 0;           // 0: to the paper's edge
  std::vector<int> tabs;  // in cells; empty: every 8
  int bar_height = 162, bar_module = 3, bar_hri = 0;
  int qr_module = 3;
  char qr_level = 'L';
  std::string qr_data;
};

class Reader {
 public:
  Reader(std::string_view bytes, int paper) : in_(bytes), paper_(paper) { Begin(); }

  // Step consumes at least one byte and Take never moves pos_ past the end, so the loop ends for
  // any input. The closing EndReceipt also prints text that had no line feed after it. out_ is
  // moved away, so call this once per Reader.
  Reading Run() {
    while (pos_ < in_.size()) Step();
    EndReceipt(false);
    return std::move(out_);
  }

 private:
  // Resets only what belongs to one receipt; state_ is left alone on purpose, as the printer keeps
  // its settings across a cut.
  void Begin() {
    receipt_ = Receipt{};
    receipt_.width = paper_;
    used_ = 0;
    line_ = TextLine{};
  }

  // The next n bytes of a command's parameters, or nothing when the job ends
  // first (then the rest of the job is that command's).
  std::optional<std::string_view> Take(std::size_t n, std::size_t start) {
    // Subtracting from the size cannot wrap, because pos_ is never beyond it. Moving pos_ to the
    // end after a short read stops Run's loop, so the leftover parameters are not printed as text.
    if (in_.size() - pos_ < n) {
      Unknown(in_.substr(start, std::min<std::size_t>(in_.size() - start, 4)), "comando incompleto");
      pos_ = in_.size();
      return std::nullopt;
    }
    std::string_view v = in_.substr(pos_, n);
    pos_ += n;
    return v;
  }
  // Goes through unsigned char so the result is 0 to 255 even where char is signed. Take has
  // already reported a missing byte, so callers just return.
  std::optional<int> Byte(std::size_t start) {
    auto b = Take(1, start);
    if (!b) return std::nullopt;
    return static_cast<unsigned char>((*b)[0]);
  }

  // start is the offset of the command's first byte; it is passed down so that a marker can show
  // the command from its lead byte on.
  void Step() {
    const std::size_t start = pos_;
    const auto c = static_cast<unsigned char>(in_[pos_++]);
    switch (c) {
      case kLf:
        PrintLine(0);
        return;
      case kCr:
        return;  // a carriage return without a line feed prints nothing
      case kHt:
        Tab();
        return;
      case kEsc:
        Esc(start);
        return;
      case kGs:
        Gs(start);
        return;
      case kFs:
        Fs(start);
        return;
      case kDle:
        Dle(start);
        return;
      default:
        if (c < 0x20 || c == 0x7F) {
          Unknown(in_.substr(start, 1), "control");
        } else {
          Char(static_cast<std::uint8_t>(c));
        }
    }
  }

  void Esc(std::size_t start) {
    auto x = Byte(start);
    if (!x) return;
    std::optional<int> n;
    switch (*x) {
      case '@':
        // Text not yet printed is dropped, not printed. Blocks already in the receipt and the
        // height they used stay.
        state_ = State{};
        line_.cells.clear();
        x_ = 0;
        return;
      case 'a':
        if ((n = Byte(start))) state_.align = AlignOf(*n);
        return;
      case 'E':
      case 'G':
        if ((n = Byte(start))) state_.style.bold = *n & 1;
        return;
      case '-':
        // The mask lets digit characters work too: '2' is 0x32, which gives 2.
        if ((n = Byte(start))) state_.style.underline = std::clamp(*n & 0x0F, 0, 2);
        return;
      case '!':
        if ((n = Byte(start))) {
          // One byte replaces font, bold, size and underline together, so a clear bit switches its
          // attribute off. 0x38 gives bold, double height and double width in the larger font;
          // reverse is not touched.
          state_.style.font_b = *n & 0x01;
          state_.style.bold = *n & 0x08;
          state_.style.height = *n & 0x10 ? 2 : 1;
          state_.style.width = *n & 0x20 ? 2 : 1;
          state_.style.underline = *n & 0x80 ? 1 : 0;
        }
        return;
      case 'M':
        if ((n = Byte(start))) state_.style.font_b = *n & 1;
        return;
      case 'd':
        if ((n = Byte(start))) FeedLines(*n);
        return;
      case 'J':
        if ((n = Byte(start))) PrintLine(*n);
        return;
      case '2':
        state_.spacing = kDefaultSpacing;
        return;
      case '3':
        if ((n = Byte(start))) state_.spacing = *n;
        return;
      case ' ':
        if ((n = Byte(start))) state_.right_spacing = *n;
        return;
      case '$':
        if (auto p = Take(2, start)) MoveTo(Word(*p));
        return;
      case 'D':
        Tabs(start);
        return;
      case 't':
        // Pages 0 and 19 pass without a note. For any other page the marker is added and the text
        // after it is still read as usual.
        if ((n = Byte(start)) && *n != kCodePage858 && *n != 0) {
          Unknown(in_.substr(start, 3), "tabla de caracteres distinta de 858; se dibuja 858");
        }
        return;
      case 'p':
        if (Take(3, start)) Mark("cajón");
        return;
      case 'R':
      case '{':
      case 'V':
      case 'r':
        if ((n = Byte(start)) && *n != 0 && *n != '0') Unknown(in_.substr(start, 3), "no se dibuja");
        return;
      case 'U':
      case '=':
      case 'c':
        // Unidirectional printing, peripheral and panel settings: no mark on paper.
        if (*x == 'c' && !Take(1, start)) return;
        // ESC c has two parameter bytes, the first taken just above; the others have one. They
        // must be consumed or they would be read as text or commands.
        Take(1, start);
        return;
      case '*':
        BitImage(start);
        return;
      default:
        Unknown(in_.substr(start, 2), "comando desconocido");
    }
  }

  void Gs(std::size_t start) {
    auto x = Byte(start);
    if (!x) return;
    std::optional<int> n;
    switch (*x) {
      case '!':
        if ((n = Byte(start))) {
          // Bits 4 to 6 hold the width and bits 0 to 2 the height, each less one: 0x11 is double
          // both ways, and the range is 1 to 8.
          state_.style.width = (*n >> 4 & 7) + 1;
          state_.style.height = (*n & 7) + 1;
        }
        return;
      case 'B':
        if ((n = Byte(start))) state_.style.reverse = *n & 1;
        return;
      case 'V':
        Cut(start);
        return;
      case 'v':
        RasterImage(start);
        return;
      case 'k':
        Bars(start);
        return;
      case '(':
        Extended(start);
        return;
      case 'h':
        if ((n = Byte(start))) state_.bar_height = std::max(*n, 1);
        return;
      case 'w':
        if ((n = Byte(start))) state_.bar_module = std::clamp(*n, 1, 6);
        return;
      case 'H':
        if ((n = Byte(start))) state_.bar_hri = *n & 3;
        return;
      case 'L':
        // Kept within the paper so that Area never becomes negative.
        if (auto p = Take(2, start)) state_.left = std::min(Word(*p), paper_);
        return;
      case 'W':
        if (auto p = Take(2, start)) state_.area = Word(*p);
        return;
      case 'P':
        Take(2, start);  // motion units: dots are kept as the unit
        return;
      case 'f':
      case 'a':
      case 'I':
      case 'r':
        // HRI font, automatic status, printer ID and status requests: nothing on paper.
        Take(1, start);
        return;
      default:
        Unknown(in_.substr(start, 2), "comando desconocido");
    }
  }

  void Fs(std::size_t start) {
    auto x = Byte(start);
    if (!x) return;
    if (*x == '.') return;  // leaves two-byte characters: this printer has none
    if (*x == 'p') {
      if (Take(2, start)) Unknown(in_.substr(start, 4), "imagen guardada no dibujada");
      return;
    }
    Unknown(in_.substr(start, 2), "comando desconocido");
  }

  void Dle(std::size_t start) {
    auto x = Byte(start);
    if (!x) return;
    if (*x == 0x04 || *x == 0x05) {
      Take(1, start);  // real-time requests: answered, never printed
      return;
    }
    if (*x == 0x14) {
      auto fn = Byte(start);
      if (fn && *fn == 1 && Take(2, start)) {
        Mark("cajón");
        return;
      }
      if (fn) Unknown(in_.substr(start, 3), "orden en tiempo real no dibujada");
      return;
    }
    Unknown(in_.substr(start, 2), "comando desconocido");
  }

  // GS V m [n]: the receipt ends here.
  void Cut(std::size_t start) {
    auto m = Byte(start);
    if (!m) return;
    // These modes carry one more byte, which has to be read even where it is not used; only 65 and
    // 66 turn it into a feed.
    if (*m == 65 || *m == 66 || *m == 97 || *m == 98 || *m == 103 || *m == 104) {
      auto n = Byte(start);
      if (!n) return;
      if (*m == 65 || *m == 66) AddFeed(*n);
    }
    EndReceipt(true);
  }

  // GS v 0 m xL xH yL yH, then the dots row by row, eight to a byte.
  void RasterImage(std::size_t start) {
    auto head = Take(6, start);
    if (!head) return;
    if ((*head)[0] != '0') {
      Unknown(in_.substr(start, 3), "comando desconocido");
      return;
    }
    const int mode = static_cast<unsigned char>((*head)[1]);
    const int bytes_per_row = Word(head->substr(2, 2));
    const int rows = Word(head->substr(4, 2));
    // The cast comes before the product because two 16-bit sizes multiplied can exceed an int.
    auto data = Take(static_cast<std::size_t>(bytes_per_row) * rows, start);
    if (!data) return;
    // Bit 0 doubles the width and bit 1 the height, so the numbers 0 to 3 and the characters '0'
    // to '3' act alike.
    const int sx = mode & 1 ? 2 : 1, sy = mode & 2 ? 2 : 1;
    DotImage(*data, bytes_per_row, rows, sx, sy);
  }

  // ESC * m nL nH: columns of 8 or 24 dots; drawn as the printer would.
  void BitImage(std::size_t start) {
    auto head = Take(3, start);
    if (!head) return;
    const int m = static_cast<unsigned char>((*head)[0]);
    const int columns = Word(head->substr(1, 2));
    const int depth = m == 32 || m == 33 ? 3 : 1;
    auto data = Take(static_cast<std::size_t>(columns) * depth, start);
    if (!data) return;
    // Tested only after the data has been taken, so that the columns of an unknown mode, counted
    // as one byte each, are not printed as text.
    if (m != 0 && m != 1 && m != 32 && m != 33) {
      Unknown(in_.substr(start, 3), "modo de imagen desconocido");
      return;
    }
    // Column bytes turned into rows of a raster of 8 * depth rows.
    const int rows = 8 * depth, bytes_per_row = (columns + 7) / 8;
    std::string packed(static_cast<std::size_t>(bytes_per_row) * rows, '\0');
    for (int col = 0; col < columns; ++col) {
      for (int r = 0; r < rows; ++r) {
        // Each column is depth bytes from top to bottom, highest bit uppermost. With depth 3,
        // column 10 and row 13 read byte 31, bit 2, and set 0x20 in the second byte of packed row
        // 13.
        const auto b = static_cast<unsigned char>((*data)[col * depth + r / 8]);
        if (b >> (7 - r % 8) & 1) packed[r * bytes_per_row + col / 8] |= static_cast<char>(0x80 >> (col % 8));
      }
    }
    // Modes 0 and 32 have half the horizontal density, so their dots are doubled. 8-dot columns
    // are tripled to 24 dots, the height of the 24-dot modes.
    const int sx = m == 0 || m == 32 ? 2 : 1, sy = depth == 1 ? 3 : 1;
    DotImage(packed, bytes_per_row, rows, sx, sy);
  }

  // Scales by repeating source dots and clips to the paper's width and the room left. PrintPending
  // must run before Room is asked, since the pending line uses height too. At sx 2, x 19 comes
  // from source dot 9: byte 1, bit 6.
  void DotImage(std::string_view data, int bytes_per_row, int rows, int sx, int sy) {
    PrintPending();
    Raster img;
    img.align = state_.align;
    img.width = std::min(bytes_per_row * 8 * sx, paper_);
    img.height = std::min(rows * sy, Room());
    if (img.height < rows * sy) Cropped();
    img.dots.assign(static_cast<std::size_t>(img.width) * img.height, 0);
    for (int y = 0; y < img.height; ++y) {
      for (int x = 0; x < img.width; ++x) {
        const int sxp = x / sx, syp = y / sy;
        const auto b =
            static_cast<unsigned char>(data[static_cast<std::size_t>(syp) * bytes_per_row + sxp / 8]);
        img.dots[static_cast<std::size_t>(y) * img.width + x] = b >> (7 - sxp % 8) & 1;
      }
    }
    used_ += img.height;
    receipt_.blocks.emplace_back(std::move(img));
  }

  // GS k m: NUL-ended data for m 0..6, counted data for m 65..79.
  void Bars(std::size_t start) {
    auto m = Byte(start);
    if (!m) return;
    std::string_view data;
    int type = *m;
    if (type <= 6) {
      const std::size_t end = in_.find('\0', pos_);
      if (end == std::string_view::npos) {
        Unknown(in_.substr(start, 3), "comando incompleto");
        pos_ = in_.size();
        return;
      }
      data = in_.substr(pos_, end - pos_);
      pos_ = end + 1;
      // Brings the NUL-ended kinds 0 to 6 to 65 to 71, the numbers of the counted form, so a kind
      // has one number in the block whichever form was sent.
      type += 65;
    } else {
      auto n = Byte(start);
      if (!n) return;
      auto d = Take(*n, start);
      if (!d) return;
      data = *d;
    }
    PrintPending();
    Barcode bar;
    bar.align = state_.align;
    bar.type = type;
    bar.module = state_.bar_module;
    bar.height = state_.bar_height;
    bar.hri = state_.bar_hri;
    bar.data = type == 73 ? Code128Data(data) : std::string(data);
    used_ += bar.height;
    receipt_.blocks.emplace_back(std::move(bar));
  }

  // GS ( X pL pH and its pL + 256 pH parameter bytes.
  void Extended(std::size_t start) {
    auto head = Take(3, start);
    if (!head) return;
    // The declared length is taken whole before the function is looked at, so one that is not
    // drawn is still skipped in full.
    auto params = Take(Word(head->substr(1, 2)), start);
    if (!params) return;
    if ((*head)[0] != 'k' || params->size() < 2 || (*params)[0] != '1') {
      Unknown(in_.substr(start, 3), "comando no dibujado");
      return;
    }
    const int fn = static_cast<unsigned char>((*params)[1]);
    const int n = params->size() > 2 ? static_cast<unsigned char>((*params)[2]) : 0;
    switch (fn) {
      case 'A':
        return;  // model: both models print as model 2
      case 'C':
        state_.qr_module = std::clamp(n, 1, 16);
        return;
      case 'E':
        // '0' to '3' pick L, M, Q and H; values outside are clamped to the nearest end.
        state_.qr_level = "LMQH"[std::clamp(n - '0', 0, 3)];
        return;
      case 'P':
        // The data follows three bytes. The min matters when only two were sent: substr throws if
        // its start is past the end.
        state_.qr_data = std::string(params->substr(std::min<std::size_t>(3, params->size())));
        return;
      case 'Q':
        QrCode();
        return;
      case 'R':
        return;  // size report: nothing on paper
      default:
        Unknown(in_.substr(start, 3), "función de QR desconocida");
    }
  }

  // The stored data is kept, so a second print command repeats the same code until new data or ESC
  // @ arrives.
  void QrCode() {
    PrintPending();
    Qr qr;
    qr.align = state_.align;
    qr.module = state_.qr_module;
    qr.level = state_.qr_level;
    qr.data = state_.qr_data;
    // Counted as 21 modules, the side of the smallest QR code: 63 dots at module 3.
    used_ += qr.module * 21;
    receipt_.blocks.emplace_back(std::move(qr));
  }

  // A new list replaces the old one, and a list holding just the closing 0 brings back the stops
  // at every 8 cells.
  void Tabs(std::size_t start) {
    state_.tabs.clear();
    while (true) {
      auto n = Byte(start);
      if (!n || *n == 0) return;
      state_.tabs.push_back(*n);
    }
  }

  void Tab() {
    const int cell = CellWidth();
    const int at = x_ / std::max(cell, 1);
    int next = (at / kTabCells + 1) * kTabCells;
    // Takes the first stop in the order sent that lies beyond the current cell. With none, the
    // next multiple of 8 stands: at x_ 30 with 12-dot cells, cell 2 goes to cell 8, dot 96.
    for (int t : state_.tabs) {
      if (t > at) {
        next = t;
        break;
      }
    }
    MoveTo(next * cell);
  }

  void MoveTo(int x) {
    // A target at or beyond the area's edge is ignored and the position stays. Moving back is
    // allowed, so later characters can overlie earlier ones.
    if (x < Area()) x_ = x;
  }

  void Char(std::uint8_t byte) {
    const int w = CellWidth();
    // On 576 dots, 48 cells of 12 fit and the 49th starts a new line. The test for x_ > 0 lets a
    // character wider than the whole area be placed at the line's start instead of feeding a line
    // first.
    if (x_ > 0 && x_ + w > Area()) PrintLine(0);
    line_.cells.push_back(Cell{x_, byte, state_.style});
    x_ += w;
  }

  // The extra spacing is not scaled: font B at double width with spacing 2 is 9 * 2 + 2 = 20 dots.
  int CellWidth() const { return (state_.style.font_b ? 9 : 12) * state_.style.width + state_.right_spacing; }
  int Area() const {
    const int rest = paper_ - state_.left;
    return state_.area > 0 ? std::min(state_.area, rest) : rest;
  }

  // Prints the line being built (an empty one feeds one line) and feeds at
  // least `dots`.
  void PrintLine(int dots) {
    int tallest = 0;
    for (const Cell& c : line_.cells)
      tallest = std::max(tallest, (c.style.font_b ? 17 : 24) * c.style.height);
    // A positive feed replaces the line spacing, and the tallest character sets the minimum:
    // double-height font A takes 48 dots even at spacing 30.
    line_.height = std::max(dots > 0 ? dots : state_.spacing, tallest);
    if (line_.cells.empty()) {
      AddFeed(line_.height);
    } else {
      // Alignment, margin and area are those in force when the line is printed, so a change
      // halfway through a line applies to all of it.
      line_.align = state_.align;
      line_.left = state_.left;
      line_.area = Area();
      const int height = line_.height;
      Add(std::move(line_), height);
    }
    line_ = TextLine{};
    x_ = 0;
  }

  void PrintPending() {
    if (!line_.cells.empty()) PrintLine(0);
  }

  // The pending line counts as the first of the n: with text waiting, n 3 at spacing 30 prints the
  // line and feeds 60 dots.
  void FeedLines(int n) {
    if (!line_.cells.empty()) {
      PrintLine(0);
      --n;
    }
    if (n > 0) AddFeed(n * state_.spacing);
  }

  // Feeds in a row grow a single Feed block: three empty lines at spacing 30 become one of 90
  // dots. Growth stops at the room left.
  void AddFeed(int dots) {
    if (dots <= 0) return;
    if (!receipt_.blocks.empty()) {
      if (auto* f = std::get_if<Feed>(&receipt_.blocks.back())) {
        const int more = std::min(dots, Room());
        if (more < dots) Cropped();
        f->dots += more;
        used_ += more;
        return;
      }
    }
    Add(Feed{dots}, dots);
  }

  // Built in place: a Block temporary trips GCC's uninitialised-use warning.
  template <typename T>
  void Add(T block, int height) {
    // A block that does not fit is left out whole, unlike an image, which DotImage shortens.
    if (height > Room()) {
      Cropped();
      return;
    }
    used_ += height;
    receipt_.blocks.emplace_back(std::in_place_type<T>, std::move(block));
  }

  // Markers, bar codes and QR codes add to used_ without asking for room, so the difference can
  // drop below zero; callers get 0 then.
  int Room() const { return std::max(kMaxReceiptDots - used_, 0); }

  void Cropped() {
    if (cropped_) return;
    cropped_ = true;
    Note("recibo demasiado largo: se deja fuera el resto");
  }

  // Printing the pending text first means a marker in mid-line splits that line in two.
  void Mark(const std::string& text) {
    PrintPending();
    receipt_.blocks.emplace_back(Marker{text});
    used_ += 24;
  }

  void Unknown(std::string_view bytes, const std::string& what) {
    const std::string text = what + ": " + Hex(bytes);
    Mark(text);
    Note(text);
  }

  // The list covers the whole job, so the same text from a later receipt is not added again. Texts
  // with different bytes are separate notes.
  void Note(const std::string& text) {
    if (std::find(out_.notes.begin(), out_.notes.end(), text) == out_.notes.end()) out_.notes.push_back(text);
  }

  void EndReceipt(bool cut) {
    PrintPending();
    receipt_.cut = cut;
    // A cut with nothing before it still yields an empty receipt, while the job's end adds one
    // only if it has blocks. Begin then replaces the moved-from receipt_.
    if (!receipt_.blocks.empty() || cut) out_.receipts.push_back(std::move(receipt_));
    cropped_ = false;
    Begin();
  }

  // Low byte first: FF 01 is 255 + 256 = 511. Without the unsigned casts a byte of 0x80 or more
  // could turn negative.
  static int Word(std::string_view two) {
    return static_cast<unsigned char>(two[0]) | static_cast<unsigned char>(two[1]) << 8;
  }

  // Only a view: the caller's bytes must outlive the Reader, as they do within ReadJob.
  std::string_view in_;
  std::size_t pos_ = 0;
  int paper_;
  State state_;
  Receipt receipt_;
  TextLine line_;
  // Where the next character goes, in dots from the left margin.
  int x_ = 0;
  int used_ = 0;
  bool cropped_ = false;
  Reading out_;
};

}  // namespace

Reading ReadJob(std::string_view bytes, int paper_dots) {
  // The clamp keeps the width positive and bounds the memory an image can take, whatever width the
  // caller passes.
  return Reader(bytes, std::clamp(paper_dots, 8, 4096)).Run();
}

}  // namespace corvane::receipt
