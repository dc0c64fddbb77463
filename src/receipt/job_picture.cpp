/*
 * Turns the bytes of a job into one tall picture. ReadJob splits the job into receipts, the drawer
 * draws them one at a time, and their rows are appended to a single row-by-row buffer, with a
 * dashed band after each cut that still fits. Stacking stops at kMaxJobPictureDots. The reader's
 * notes are passed on, with one more if a receipt lost rows.
 */
#include "receipt/job_picture.h"

#include <algorithm>

#include "receipt/escpos_reader.h"

namespace corvane::receipt {
namespace {

// The band a cut takes: white, with a dashed line two dots thick across its middle.
constexpr int kCutBand = 24;
// Eight dots of ink, then eight blank.
constexpr int kDash = 8;

}  // namespace

JobPicture DrawJob(ReceiptDrawer& drawer, std::string_view job, int paper_dots) {
  const Reading reading = ReadJob(job, paper_dots);
  JobPicture out;
  out.notes = reading.notes;
  Picture& all = out.picture;
  all.width = paper_dots;
  bool cut_short = false;
  for (const Receipt& r : reading.receipts) {
    // Rows are copied as they are, so the stack only lines up if each drawn receipt is paper_dots
    // wide.
    const Picture p = drawer.Draw(r);
    const int room = kMaxJobPictureDots - all.height;
    const int rows = std::min(p.height, room);
    all.dots.insert(all.dots.end(), p.dots.begin(),
                    p.dots.begin() + static_cast<std::ptrdiff_t>(rows) * p.width);
    all.height += rows;
    if (rows < p.height) {
      cut_short = true;
      break;
    }
    // A band goes in whole or not at all, and leaving one out adds no note.
    if (r.cut && all.height + kCutBand <= kMaxJobPictureDots) {
      all.dots.resize(all.dots.size() + static_cast<std::size_t>(kCutBand) * all.width, 0);
      // With a band of 24 these are its rows 11 and 12.
      for (int y = all.height + kCutBand / 2 - 1; y <= all.height + kCutBand / 2; ++y)
        for (int x = 0; x < all.width; ++x)
          if ((x / kDash) % 2 == 0) all.dots[static_cast<std::size_t>(y) * all.width + x] = 1;
      all.height += kCutBand;
    }
  }
  if (cut_short)
    out.notes.push_back("vista previa cortada a " + std::to_string(kMaxJobPictureDots) + " puntos de alto");
  // Keeps the picture valid for EncodePng, which refuses a height of zero.
  if (all.height == 0) {  // nothing printed: blank paper, one dot tall
    all.height = 1;
    all.dots.assign(static_cast<std::size_t>(all.width), 0);
  }
  return out;
}

}  // namespace corvane::receipt
