/*
 * Checks how whole jobs are stacked into one picture: the band after each cut, the height limit
 * and the empty job. The jobs are made of paper feeds and cuts alone, so heights and notes tell
 * the result and no text has to be recognised.
 */
#include "receipt/job_picture.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::receipt {
namespace {

// Loads the default font files, so these tests need them on the machine even though they print no
// text.
std::unique_ptr<ReceiptDrawer> Drawer() {
  auto d = NewReceiptDrawer(DefaultRegularFont(), DefaultBoldFont());
  EXPECT_TRUE(d.ok()) << d.error().message;
  return std::move(d).value();
}

// Paper fed by dots (ESC J 255 at a time), then a full cut.
std::string Fed(int dots) {
  std::string job;
  // ESC J takes a single byte, so a longer feed is split: 600 dots become 255, 255 and 90.
  for (; dots > 0; dots -= 255) job += std::string("\x1bJ") + static_cast<char>(std::min(dots, 255));
  return job + std::string("\x1dV\x00", 3);
}

TEST(JobPicture, ReceiptsStackWithACutBandBetween) {
  auto drawer = Drawer();
  const JobPicture one = DrawJob(*drawer, Fed(100), 384);
  const JobPicture two = DrawJob(*drawer, Fed(100) + Fed(100), 384);
  EXPECT_EQ(one.picture.width, 384);
  // The height doubles exactly because a band follows the last cut too, not just the one between
  // receipts.
  EXPECT_EQ(two.picture.height, 2 * one.picture.height);
  EXPECT_TRUE(one.notes.empty());
}

TEST(JobPicture, ATallerJobIsCutShortWithANote) {
  auto drawer = Drawer();
  // Two feeds of 30000 dots pass the limit of 40000 within the second receipt. Paper 8 dots wide
  // keeps the picture down to 320,000 bytes.
  const JobPicture tall = DrawJob(*drawer, Fed(30000) + Fed(30000), 8);
  EXPECT_EQ(tall.picture.height, kMaxJobPictureDots);
  // The only note expected, so neither receipt may reach the reader's own limit for a single one.
  EXPECT_EQ(tall.notes, std::vector<std::string>{"vista previa cortada a 40000 puntos de alto"});
}

TEST(JobPicture, NothingPrintedIsBlankPaper) {
  auto drawer = Drawer();
  const JobPicture blank = DrawJob(*drawer, "", 576);
  EXPECT_EQ(blank.picture.width, 576);
  EXPECT_EQ(blank.picture.height, 1);
  EXPECT_EQ(blank.picture.dots, std::vector<std::uint8_t>(576, 0));
}

}  // namespace
}  // namespace corvane::receipt
