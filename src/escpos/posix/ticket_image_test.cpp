// Pictures in tickets, decoded by the real Linux decoder.
#include <gtest/gtest.h>

#include <bit>
#include <string_view>

#include "escpos/builder.h"
#include "escpos/decode_image.h"
#include "escpos/ticket.h"
#include "platform/posix/image_decoder.h"
#include "testing/fake_platform.h"
#include "testing/hex_bytes.h"
#include "testing/posix/image_encoder.h"
#include "testing/system_env.h"
#include "util/base64.h"

namespace corvane::escpos {
namespace {

// ESC @ and ESC t 19, the five bytes a new builder starts with; Applied strips them.
const std::string kInit = testing::Hex("1B 40 1B 74 13");
// What Reset sends: size 1, bold off, underline off and left alignment, three bytes each.
const std::string kReset = testing::Hex("1D 21 00 1B 45 00 1B 2D 00 1B 61 00");

// A black picture w × h as PNG.
std::string BlackPng(int w, int h) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {0, 0, 0, 255});
  return testing::EncodeRgbaPng(w, h, rgba);
}

// A grey picture w × h as PNG, every pixel at level 128: under the threshold,
// so without dithering every dot prints black.
std::string GreyPng(int w, int h) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {128, 128, 128, 255});
  return testing::EncodeRgbaPng(w, h, rgba);
}

// The share of black dots in raster bytes.
double BlackShare(std::string_view bytes) {
  int black = 0;
  // One bit is one dot, and a set bit prints black.
  for (unsigned char c : bytes) black += std::popcount(c);
  return bytes.empty() ? 0.0 : black / (8.0 * bytes.size());
}

class TicketImageTest : public ::testing::Test {
 protected:
  // Runs one operation on a fresh builder, so each call has the full pixel budget and no state
  // from the last one. Zero characters lets the line width follow from the 576 dots.
  std::string Applied(const TicketOp& op) {
    Builder b = NewBuilder(0, 576);
    ApplyTicketOp(b, op, *decoder_);
    return b.Bytes().substr(kInit.size());
  }
  // A max_width of 0 sets no limit of its own: the 8-dot picture below prints at its full width
  // with it.
  static TicketOp Image(std::string data, std::string align = "", std::int64_t max_width = 0) {
    TicketOp op;
    op.T = "image";
    op.Data = std::move(data);
    op.Align = std::move(align);
    op.MaxWidth = max_width;
    return op;
  }
  std::unique_ptr<platform::ImageDecoder> decoder_ = platform::MakePosixImageDecoder();
};

TEST_F(TicketImageTest, PrintsCentredThenResets) {
  const std::string png = Base64Encode(BlackPng(8, 2));
  // GS v 0 with mode 0: 01 00 is one byte a row and 02 00 two rows, low byte first, then one FF
  // for each row of eight black dots.
  const std::string raster = testing::Hex("1D 76 30 00 01 00 02 00 FF FF");
  EXPECT_EQ(testing::ToHex(Applied(Image(png))), testing::ToHex(testing::Hex("1B 61 01") + raster + kReset));
  EXPECT_EQ(testing::ToHex(Applied(Image(png, "right"))),
            testing::ToHex(testing::Hex("1B 61 02") + raster + kReset));
  EXPECT_EQ(testing::ToHex(Applied(Image(png, "left"))),
            testing::ToHex(testing::Hex("1B 61 00") + raster + kReset));
  // At most MaxWidth dots wide: 8 × 2 at 4 dots is 4 × 1.
  EXPECT_EQ(testing::ToHex(Applied(Image(png, "", 4))),
            testing::ToHex(testing::Hex("1B 61 01 1D 76 30 00 01 00 01 00 F0") + kReset));
}

TEST_F(TicketImageTest, DitherSpreadsGreyThatTheThresholdPrintsBlack) {
  TicketOp plain = Image(Base64Encode(GreyPng(16, 16)), "left");
  TicketOp dithered = plain;
  dithered.Dither = true;
  // 16 dots make 2 bytes a row (02 00) and there are 16 rows (10 00), so 32 bytes of dots follow.
  const std::string header = testing::Hex("1B 61 00 1D 76 30 00 02 00 10 00");
  EXPECT_EQ(testing::ToHex(Applied(plain)), testing::ToHex(header + std::string(32, '\xFF') + kReset));
  const std::string got = Applied(dithered);
  ASSERT_EQ(got.size(), header.size() + 32 + kReset.size());
  EXPECT_EQ(testing::ToHex(got.substr(0, header.size())), testing::ToHex(header));
  // Level 128 of 255: about half the dots.
  EXPECT_NEAR(BlackShare(got.substr(header.size(), 32)), 0.5, 0.1);
}

TEST_F(TicketImageTest, PicturesBeyondTheRequestsPixelBudgetAreLeftOut) {
  Builder fresh = NewBuilder(0, 576);
  EXPECT_EQ(fresh.pixel_budget().left(), kMaxRequestPixels);
  const TicketOp picture = Image(Base64Encode(BlackPng(10, 10)));
  // Applied uses its own builder, so making the expected bytes spends nothing from b's budget.
  const std::string one = Applied(picture);
  ASSERT_FALSE(one.empty());
  Builder b = NewBuilder(0, 576);
  b.pixel_budget() = PixelBudget(250);
  for (int i = 0; i < 3; ++i) ApplyTicketOp(b, picture, *decoder_);
  // Two pictures of 100 pixels fit in 250; the third is skipped from its header.
  EXPECT_EQ(testing::ToHex(b.Bytes().substr(kInit.size())), testing::ToHex(one + one));
  // 250 - 100 - 100 leaves 50: the refused third picture is not charged.
  EXPECT_EQ(b.pixel_budget().left(), 50u);
}

TEST_F(TicketImageTest, DataUrlPrintsLikeBareBase64) {
  const std::string b64 = Base64Encode(BlackPng(10, 3));
  const std::string bare = Applied(Image(b64));
  ASSERT_FALSE(bare.empty());
  EXPECT_EQ(Applied(Image("data:image/png;base64," + b64)), bare);
  // Everything up to the first comma is dropped, so the media type may be missing.
  EXPECT_EQ(Applied(Image("data:," + b64)), bare);
  // Not a data URL (wrong case, or no comma): the whole text is Base64 and fails.
  EXPECT_EQ(Applied(Image("DATA:image/png;base64," + b64)), "");
  EXPECT_EQ(Applied(Image("data:" + b64)), "");
}

TEST_F(TicketImageTest, UnreadablePicturesAppendNothing) {
  const std::string png = BlackPng(4, 4);
  const char* cases[] = {"", "no es base64", "iVBORw0KGgo", "aG9sYQ=="};  // empty, broken, unpadded, "hola"
  // The alignment must be absent too: it may be sent only once the picture has been converted.
  for (const char* data : cases) EXPECT_EQ(Applied(Image(data, "right")), "") << data;
  // A PNG ends in a 12-byte IEND chunk, so cutting 20 bytes also damages the chunk before it.
  EXPECT_EQ(Applied(Image(Base64Encode(png.substr(0, png.size() - 20)))), "");
}

TEST_F(TicketImageTest, TicketGoesOnPastAFailedPicture) {
  TicketParams p;
  TicketOp text;
  text.Text = "ok";
  // "%%%" is not Base64, so the image adds nothing and the text after it prints as if it came
  // first.
  p.Lines = {Image("%%%"), text};
  TicketEnv env{*decoder_, testing::SystemEnv()};
  EXPECT_EQ(BuildTicket(p, env).value(),
            kInit + testing::Hex("1B 61 00 1D 21 00 1B 45 00 1B 2D 00") + "ok\n" + kReset);
}

class LogoTest : public TicketImageTest {
 protected:
  // Builds a ticket without operations, so whatever follows kInit comes from the logo. A
  // width_dots of 0 falls back to the 576 that TicketEnv starts with.
  Result<std::string> Build(std::string logo_path, std::int64_t width_dots = 0, bool logo = true) {
    TicketParams p;
    p.Logo = logo;
    p.WidthDots = width_dots;
    TicketEnv env{*decoder_, testing::SystemEnv()};
    env.logo_path = std::move(logo_path);
    return BuildTicket(p, env);
  }
  testing::TempDir dir_;
};

TEST_F(LogoTest, CentredAtMost320DotsWithDither) {
  const std::string path = dir_.Write("logo.png", BlackPng(600, 40));
  // 600 × 40 scaled to 320 is 21.3 rows, printed as 21 (15 00); scaled to 256 it is 17.07, printed
  // as 17 (11 00).
  struct Case {
    std::int64_t width_dots;
    const char* header;  // 320 dots are 40 bytes a row; 256 are 32
  } cases[] = {{0, "1D 76 30 00 28 00 15 00"}, {256, "1D 76 30 00 20 00 11 00"}};
  for (const Case& c : cases) {
    const std::string got = Build(path, c.width_dots).value();
    // Five bytes of kInit and three of ESC a 1 make the first 8; the raster header is the next 8.
    EXPECT_EQ(testing::ToHex(got.substr(0, 8)), testing::ToHex(kInit + testing::Hex("1B 61 01")));
    EXPECT_EQ(testing::ToHex(got.substr(8, 8)), c.header);
    EXPECT_EQ(testing::ToHex(got.substr(got.size() - kReset.size() - 3)),
              testing::ToHex(kReset + testing::Hex("1B 64 01")));
  }
}

TEST_F(LogoTest, GreyLogoIsDithered) {
  const std::string got = Build(dir_.Write("logo.png", GreyPng(320, 8))).value();
  const std::string head = kInit + testing::Hex("1B 61 01 1D 76 30 00 28 00 08 00");
  // 320 dots are 40 bytes a row, which times 8 rows is 320; the last 3 bytes are Feed(1).
  ASSERT_EQ(got.size(), head.size() + 320 + kReset.size() + 3);
  EXPECT_EQ(testing::ToHex(got.substr(0, head.size())), testing::ToHex(head));
  EXPECT_NEAR(BlackShare(got.substr(head.size(), 320)), 0.5, 0.1);
}

TEST_F(LogoTest, LeftOutWhenItCannotBeRead) {
  const std::string not_picture = dir_.Write("logo.png", "esto no es un PNG");
  const std::string logo = dir_.Write("real.png", BlackPng(8, 8));
  EXPECT_EQ(Build(dir_.path() + "/missing.png").value(), kInit);
  EXPECT_EQ(Build(not_picture).value(), kInit);
  EXPECT_EQ(Build(dir_.path()).value(), kInit);  // a folder
  EXPECT_EQ(Build(logo, 0, false).value(), kInit);
  // The same file prints once the logo is asked for, so the check above tests the flag and not the
  // picture.
  EXPECT_NE(Build(logo).value(), kInit);
}

TEST(DecodeImage, UsesTheDecoder) {
  auto decoder = platform::MakePosixImageDecoder();
  // Six pixels of four RGBA bytes make the 24.
  Result<raster::Picture> pic =
      DecodeImage(*decoder, testing::EncodeRgbaPng(3, 2, std::vector<std::uint8_t>(24, 0)));
  ASSERT_TRUE(pic.ok());
  EXPECT_EQ(pic->Width(), 3);
  EXPECT_EQ(pic->Height(), 2);
}

}  // namespace
}  // namespace corvane::escpos
