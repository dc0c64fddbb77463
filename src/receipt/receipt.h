// One receipt as the paper shows it, in printing order: what the ESC/POS
// interpreter understood of a job, before anything is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace corvane::receipt {

enum class Align { kLeft, kCenter, kRight };

// Font A is 12 x 24 dots, font B 9 x 17.
struct CellStyle {
  int width = 1;   // horizontal magnification, 1..8
  int height = 1;  // vertical magnification, 1..8
  bool font_b = false;
  bool bold = false;
  int underline = 0;  // thickness in dots, 0..2
  bool reverse = false;
};

// One printed character: its code page 858 byte at a dot column of the line.
struct Cell {
  int x = 0;
  std::uint8_t byte = ' ';
  CellStyle style;
};

struct TextLine {
  Align align = Align::kLeft;
  int left = 0;    // left margin in dots
  int area = 0;    // printable area from the margin, in dots
  int height = 0;  // dots from this line's top to the next line's
  std::vector<Cell> cells;
};

// Dots of a raster picture, one byte per dot (1 black), row after row.
struct Raster {
  Align align = Align::kLeft;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> dots;
};

struct Qr {
  Align align = Align::kLeft;
  int module = 3;    // dots per module
  char level = 'L';  // error correction: L, M, Q or H
  std::string data;
};

struct Barcode {
  Align align = Align::kLeft;
  int type = 73;     // GS k m for m 65..79: 67 EAN-13, 69 CODE39, 73 CODE128, ...
  int module = 3;    // dots of the narrowest bar
  int height = 162;  // dots
  int hri = 0;       // readable text: 0 none, 1 above, 2 below, 3 both
  std::string data;  // the bytes the bars carry (code set switches removed)
};

// Blank paper.
struct Feed {
  int dots = 0;
};

// Something that is not printing but happened at this point of the paper:
// a drawer pulse, or a command the interpreter does not draw.
struct Marker {
  std::string text;
};

using Block = std::variant<TextLine, Raster, Qr, Barcode, Feed, Marker>;

struct Receipt {
  int width = 576;  // paper width in dots
  std::vector<Block> blocks;
  bool cut = false;  // ended by a cut (else by the end of the job)
};

}  // namespace corvane::receipt
