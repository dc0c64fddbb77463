/*
 * Checks tickets byte by byte, from single operations to whole streams, plus the reading of their
 * JSON. Expected streams are put together from literal hexadecimal and text, not from Builder
 * calls, so a changed command shows up as a mismatch. Applied runs one operation on a new builder,
 * while Env gives BuildTicket an environment with NoPictures as the decoder and no logo. Long
 * streams are compared as hexadecimal text, since the bytes are code page 858 and not UTF-8.
 */
#include "escpos/ticket.h"

#include <gtest/gtest.h>

#include "escpos/builder.h"
#include "escpos/tray_ticket.h"
#include "testing/fake_platform.h"
#include "testing/hex_bytes.h"
#include "testing/system_env.h"

namespace corvane::escpos {
namespace {

// The initialisation a new builder holds: ESC @, then ESC t 19 for the code page.
const std::string kInit = testing::Hex("1B 40 1B 74 13");
// Size 1, bold off, underline off and left alignment, as Reset sends them.
const std::string kReset = testing::Hex("1D 21 00 1B 45 00 1B 2D 00 1B 61 00");

// The bytes one operation appends to a builder of the given width.
std::string Applied(const TicketOp& op, std::int64_t characters = 48, std::int64_t dots = 576) {
  Builder b = NewBuilder(characters, dots);
  ApplyTicketOp(b, op, testing::NoPictures());
  return b.Bytes().substr(kInit.size());
}

TicketOp Op(std::string t) {
  TicketOp op;
  op.T = std::move(t);
  return op;
}

TEST(ApplyTest, EveryOperationType) {
  auto with = [](std::string t, auto set) {
    TicketOp op = Op(std::move(t));
    set(op);
    return op;
  };
  // The nine style bytes for size 1 without bold or underline; they follow the alignment and
  // precede the text.
  const std::string plain = testing::Hex("1D 21 00 1B 45 00 1B 2D 00");
  // Some numbers in the rows: size 3 is 22 because GS ! takes magnification minus one in each half
  // of the byte. A QR code's 04 00 is three fixed bytes plus the one byte of "a", and 43 06 is the
  // module size used when none is given. The barcode's length 05 is the two bytes of "{B" plus
  // "123". A text ending in a newline gives one more, empty line, and a feed of 0 still feeds one.
  struct Case {
    const char* name;
    TicketOp op;
    std::string want;
  } cases[] = {
      {"text", with("text", [](TicketOp& o) { o.Text = "Hola"; }),
       testing::Hex("1B 61 00") + plain + "Hola\n" + kReset},
      {"no type is text", with("", [](TicketOp& o) { o.Text = "Hola"; }),
       testing::Hex("1B 61 00") + plain + "Hola\n" + kReset},
      {"empty text", Op("text"), testing::Hex("1B 61 00") + plain + "\n" + kReset},
      {"lines", with("text", [](TicketOp& o) { o.Text = "a\r\nb\n"; }),
       testing::Hex("1B 61 00") + plain + "a\r\nb\n\n" + kReset},
      {"styled",
       with("text",
            [](TicketOp& o) { o.Text = "X", o.Align = "right", o.Bold = o.Underline = true, o.Size = 3; }),
       testing::Hex("1B 61 02 1D 21 22 1B 45 01 1B 2D 01") + "X\n" + kReset},
      {"size 1", with("text", [](TicketOp& o) { o.Size = 1; }),
       testing::Hex("1B 61 00") + plain + "\n" + kReset},
      {"line", Op("line"), testing::Hex("1B 61 00") + std::string(48, '-') + "\n"},
      {"line ═", with("line", [](TicketOp& o) { o.Char = "═"; }),
       testing::Hex("1B 61 00") + std::string(48, '=') + "\n"},
      {"line *+", with("line", [](TicketOp& o) { o.Char = "*+"; }),
       testing::Hex("1B 61 00") + std::string(48, '*') + "\n"},
      {"line ñ", with("line", [](TicketOp& o) { o.Char = "ñx"; }),
       testing::Hex("1B 61 00") + std::string(48, '\xA4') + "\n"},
      {"feed", with("feed", [](TicketOp& o) { o.FeedLines = 4; }), testing::Hex("1B 64 04")},
      {"feed 0", Op("feed"), testing::Hex("1B 64 01")},
      {"qr right", with("qr", [](TicketOp& o) { o.Align = "right", o.Data = "a", o.ModuleSize = 3; }),
       testing::Hex("1B 61 02 1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 03 1D 28 6B 03 00 31 45 31 "
                    "1D 28 6B 04 00 31 50 30 61 1D 28 6B 03 00 31 51 30") +
           kReset},
      {"qr no align", with("qr", [](TicketOp& o) { o.Data = "a"; }),
       testing::Hex(
           "1B 61 00 1B 61 01 1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 06 1D 28 6B 03 00 31 45 31 "
           "1D 28 6B 04 00 31 50 30 61 1D 28 6B 03 00 31 51 30") +
           kReset},
      {"barcode", with("barcode", [](TicketOp& o) { o.Data = "123"; }),
       testing::Hex("1B 61 01 1D 68 50 1D 77 02 1D 48 02 1D 6B 49 05 7B 42 31 32 33 0A") + kReset},
      {"cut", Op("cut"), testing::Hex("1D 56 42 03")},
      {"drawer", Op("drawer"), testing::Hex("1B 70 00 19 FA")},
      {"Text", with("Text", [](TicketOp& o) { o.Text = "Hola"; }), ""},
      {"unknown", with("logo", [](TicketOp& o) { o.Text = "Hola"; }), ""},
      {"image without a decoder", with("image", [](TicketOp& o) { o.Data = "iVBORw0KGgo="; }), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::ToHex(Applied(c.op)), testing::ToHex(c.want)) << c.name;
}

TicketOp Columns(std::string left, std::string right, std::int64_t size = 0) {
  TicketOp op = Op("cols");
  op.Left = std::move(left);
  op.Right = std::move(right);
  op.Size = size;
  return op;
}

// The text of a column line, without its commands.
std::string ColumnText(const TicketOp& op, std::int64_t width) {
  // A width of 0 characters comes from a printable width below 12 dots.
  const std::string bytes = width > 0 ? Applied(op, width) : Applied(op, 0, 11);
  const std::size_t start = 3 + 9;  // ESC a, then the style
  // Works because alignment and style have a fixed length whatever their values; the final 1 is
  // the line feed before the reset.
  return bytes.substr(start, bytes.size() - start - kReset.size() - 1);
}

TEST(ApplyTest, ColumnArithmetic) {
  // Traced rows: "1x Café con leche" has 17 characters and the price 6, so 48 leaves 25 spaces.
  // "abcdefghij" beside "xyz" in 8 columns keeps 8 - 3 - 1 = 4 characters. At width 0 that sum is
  // negative, so one character and one space remain. Size 20 counts as 8, which makes 48 / 8 = 6
  // columns and 2 spaces; size -2 counts as 1.
  struct Case {
    TicketOp op;
    std::int64_t width;
    std::string want;
  } cases[] = {
      {Columns("1x Café con leche", "1,80 €"), 48,
       "1x Caf\x82 con leche" + std::string(25, ' ') + "1,80 \xD5"},
      {Columns("TOTAL", "11,30 €", 2), 48, "TOTAL" + std::string(12, ' ') + "11,30 \xD5"},
      {Columns("ab", "cd"), 4, "a cd"},               // cut to fill exactly 4
      {Columns("abcdefghij", "xyz"), 8, "abcd xyz"},  // cut to fill exactly 8
      {Columns("ñandú grande", "1€"), 8,
       "\xA4"
       "and\xA3 1\xD5"},                                  // characters, not bytes
      {Columns("abc", "0123456789"), 8, "a 0123456789"},  // right alone overflows
      {Columns("", "0123456789"), 8, " 0123456789"},
      {Columns("abc", ""), 8, "abc     "},
      {Columns("abcdef", "xy", 0), 0, "a xy"},                           // a rule 0 wide
      {Columns("ab", "cd", 20), 48, "ab  cd"},                           // printed at 8: 6 columns
      {Columns("ab", "cd", -2), 12, "ab" + std::string(8, ' ') + "cd"},  // printed at 1
      {Columns("\xFF\xFEz", "q"), 4, "?? q"},                            // an invalid byte counts as one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testing::ToHex(ColumnText(c.op, c.width)), testing::ToHex(c.want))
        << c.op.Left << " | " << c.op.Right;
  }
  // The column line is left-aligned and styled like text.
  TicketOp bold = Columns("a", "b", 2);
  bold.Bold = true;
  // Size 2 halves the 8 columns to 4, so two spaces stand between a and b; 1D 21 11 is double
  // width and height.
  EXPECT_EQ(testing::ToHex(Applied(bold, 8)),
            testing::ToHex(testing::Hex("1B 61 00 1D 21 11 1B 45 01 1B 2D 00") + "a  b\n" + kReset));
}

// 11 dots are less than one 12-dot character, so the rule is empty, yet its alignment and line
// feed are still sent.
TEST(ApplyTest, RuleOfZeroWidthIsALineFeed) {
  EXPECT_EQ(testing::ToHex(Applied(Op("line"), 0, 11)), "1B 61 00 0A");
}

// Leaves logo_path empty, so a ticket asking for a logo gets none.
TicketEnv Env(std::int64_t width_dots = 576) {
  TicketEnv env{testing::NoPictures(), testing::SystemEnv()};
  env.width_dots = width_dots;
  return env;
}

TEST(BuildTicketTest, FramesTheOperations) {
  TicketParams p;
  EXPECT_EQ(testing::ToHex(BuildTicket(p, Env()).value()), "1B 40 1B 74 13");
  p.Cut = p.OpenDrawer = true;
  // The pulse comes first, then a feed of 3 lines and the cut; without the cut, the feed goes too.
  EXPECT_EQ(testing::ToHex(BuildTicket(p, Env()).value()),
            "1B 40 1B 74 13 1B 70 00 19 FA 1B 64 03 1D 56 42 03");
  p.Cut = false;
  EXPECT_EQ(testing::ToHex(BuildTicket(p, Env()).value()), "1B 40 1B 74 13 1B 70 00 19 FA");
  // Logo asked for, none configured: nothing.
  p = TicketParams();
  p.Logo = true;
  EXPECT_EQ(testing::ToHex(BuildTicket(p, Env()).value()), "1B 40 1B 74 13");
}

TEST(BuildTicketTest, WidthFromParamsOrConfiguration) {
  TicketParams p;
  p.Lines = {Op("line")};
  struct Case {
    std::int64_t width, width_dots, configured;
    std::size_t rule;
  } cases[] = {
      {0, 0, 576, 48},   {0, 384, 576, 32}, {40, 0, 576, 40}, {0, 0, 512, 42},
      {-3, -9, 384, 32}, {0, 256, 576, 21}, {0, 11, 576, 0},
  };
  // Characters come from width when above 0, else from the dots divided by 12 and rounded down:
  // 512 gives 42, 256 gives 21 and 11 gives 0. Dots come from the parameters when above 0, else
  // from the configuration, so -3 and -9 fall through to 384 / 12 = 32.
  for (const Case& c : cases) {
    p.Width = c.width;
    p.WidthDots = c.width_dots;
    EXPECT_EQ(BuildTicket(p, Env(c.configured)).value(),
              kInit + testing::Hex("1B 61 00") + std::string(c.rule, '-') + "\n")
        << c.width << " " << c.width_dots << " " << c.configured;
  }
}

TEST(BuildTicketTest, Bounds) {
  TicketParams p;
  p.Lines = {Op("line")};
  // Both width bounds are tried at their last allowed value and at one more.
  p.Width = 1024;
  EXPECT_TRUE(BuildTicket(p, Env()).ok());
  p.Width = 1025;
  EXPECT_EQ(BuildTicket(p, Env()).error().message,
            "width: 1025 supera el máximo de 1024 caracteres por línea");
  p.Width = 0;
  p.WidthDots = 4096;
  EXPECT_TRUE(BuildTicket(p, Env()).ok());
  p.WidthDots = 4097;
  EXPECT_EQ(BuildTicket(p, Env()).error().message, "widthDots: 4097 supera el máximo de 4096 puntos");
  p.WidthDots = 0;
  // A configured width is bounded too, and the error names the setting.
  EXPECT_EQ(BuildTicket(p, Env(100000)).error().message,
            "width_dots: 100000 supera el máximo de 4096 puntos");

  // 40,000 rules of 1,024 characters would make 41 MB: refused, not built.
  p.Width = 1024;
  // A rule here is 3 bytes of alignment, 1,024 hyphens and a line feed, 1,028 in all: 40,000 make
  // 41.1 million bytes and 30,000 make 30.8 million, so the size limit has to lie between them.
  p.Lines.assign(40000, Op("line"));
  Result<std::string> big = BuildTicket(p, Env());
  ASSERT_FALSE(big.ok());
  // rfind from position 0 tests the beginning of the message; the rest is left open.
  EXPECT_EQ(big.error().message.rfind("el trabajo ocuparía ", 0), 0u) << big.error().message;
  p.Lines.resize(30000);  // 30 MB fits
  EXPECT_TRUE(BuildTicket(p, Env()).ok());
}

// A decoder that is never asked to decode: HasPictures only looks.
class UnusedDecoder : public platform::ImageDecoder {
 public:
  Status Decode(std::string_view, std::uint64_t, raster::PixelSink&) override {
    // Records a failure without leaving the function, so an error must still be returned after it.
    ADD_FAILURE() << "HasPictures decoded a picture";
    return MakeError("unused");
  }
};

TEST(HasPicturesTest, ImageOperationsOrTheConfiguredLogo) {
  UnusedDecoder decoder;
  TicketEnv env{decoder, testing::SystemEnv()};
  TicketParams p;
  p.Lines = {Op("text"), Op("line")};
  EXPECT_FALSE(HasPictures(p, env));
  p.Lines.push_back(Op("Image"));  // types match exactly
  EXPECT_FALSE(HasPictures(p, env));
  p.Lines.push_back(Op("image"));
  EXPECT_TRUE(HasPictures(p, env));

  // Without image operations the answer now depends on the logo alone: it takes both the flag and
  // a path.
  p.Lines.clear();
  p.Logo = true;
  EXPECT_FALSE(HasPictures(p, env));  // no logo configured
  env.logo_path = "logo.png";
  EXPECT_TRUE(HasPictures(p, env));
  p.Logo = false;
  EXPECT_FALSE(HasPictures(p, env));
}

// The tray's test ticket, written out by hand from the rules of each operation.
TEST(BuildTicketTest, TestTicket) {
  const std::string styled_center = testing::Hex("1B 61 01 1D 21 00 1B 45 00 1B 2D 00");
  const std::string cols = testing::Hex("1B 61 00 1D 21 00 1B 45 00 1B 2D 00");
  // A rule ends without a reset, unlike the text and column lines.
  const std::string rule = testing::Hex("1B 61 00") + std::string(48, '-') + "\n";
  // The QR length below is url.size() + 3 in its low byte and a zero high byte, which holds for
  // addresses up to 252 bytes. The zero is added as a char, since a "\0" literal would append
  // nothing.
  const std::string url = kTestTicketUrl;
  const std::string want =
      kInit +
      // 1: CORVANE, centred, bold, double size
      testing::Hex("1B 61 01 1D 21 11 1B 45 01 1B 2D 00") + "CORVANE\n" + kReset +
      // 2: "Prueba de impresión", ó is A2
      styled_center + "Prueba de impresi\xA2n\n" + kReset +
      // 3: a rule of 48 hyphens
      rule +
      // 4: 17 + 25 spaces + 6 = 48 columns; é is 82, € is D5
      cols + "1x Caf\x82 con leche" + std::string(25, ' ') + "1,80 \xD5\n" + kReset +
      // 5: 20 + 22 spaces + 6; Ñ is A5
      cols + "2x \xA5oquis a la crema" + std::string(22, ' ') + "9,50 \xD5\n" + kReset +
      // 6
      rule +
      // 7: double size, so 24 columns: 5 + 12 spaces + 7
      testing::Hex("1B 61 00 1D 21 11 1B 45 01 1B 2D 00") + "TOTAL" + std::string(12, ' ') + "11,30 \xD5\n" +
      kReset +
      // 8: feed one line
      testing::Hex("1B 64 01") +
      // 9: QR of the address, module 6, centred after the empty alignment
      testing::Hex(
          "1B 61 00 1B 61 01 1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 06 1D 28 6B 03 00 31 45 31") +
      testing::Hex("1D 28 6B") + static_cast<char>(url.size() + 3) + '\0' + testing::Hex("31 50 30") + url +
      testing::Hex("1D 28 6B 03 00 31 51 30") + kReset +
      // 10: "¡Gracias por su visita!", ¡ is AD
      styled_center + "\xADGracias por su visita!\n" + kReset +
      // cut: feed 3, partial cut
      testing::Hex("1B 64 03 1D 56 42 03");
  TicketParams p = TestTicketParams();
  // The test ticket leaves the printer and copies at their defaults and asks for neither logo nor
  // drawer.
  EXPECT_EQ(p.Printer, target::PrintTarget{});
  EXPECT_EQ(p.Copies, 0);
  EXPECT_FALSE(p.Logo || p.OpenDrawer);
  Result<std::string> got = BuildTicket(p, Env());
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(testing::ToHex(got.value()), testing::ToHex(want));
}

TEST(DecodeTicketParamsTest, LenientReading) {
  // Mixes letter cases in the names, adds an unknown member and puts a null among the lines; the
  // whole must still be read.
  Json v = ParseJson(R"({"Printer":{"host":"10.0.0.5","port":9100},"WIDTH":32,"widthdots":384,
      "lines":[{"t":"text","TEXT":"hola","size":2,"bold":true},null,{"t":"qr","n":4,"data":"x","char":"="}],
      "logo":true,"cut":true,"openDrawer":true,"copies":3,"job":"j","other":[1,2]})")
               .value();
  Result<TicketParams> p = DecodeTicketParams(v);
  ASSERT_TRUE(p.ok()) << p.error().message;
  EXPECT_EQ(p->Printer, target::PrintTarget(target::NetworkPrinter{"10.0.0.5", 9100}));
  EXPECT_EQ(p->Width, 32);
  EXPECT_EQ(p->WidthDots, 384);
  ASSERT_EQ(p->Lines.size(), 3u);
  EXPECT_EQ(p->Lines[0].Text, "hola");
  EXPECT_EQ(p->Lines[0].Size, 2);
  EXPECT_TRUE(p->Lines[0].Bold);
  // null becomes an operation without a type, which prints as an empty text.
  EXPECT_EQ(p->Lines[1].T, "");
  EXPECT_EQ(p->Lines[2].ModuleSize, 4);
  EXPECT_EQ(p->Lines[2].Char, "=");
  EXPECT_TRUE(p->Logo && p->Cut && p->OpenDrawer);
  EXPECT_EQ(p->Copies, 3);
  EXPECT_EQ(p->Job, "j");
  EXPECT_TRUE(DecodeTicketParams(Json()).ok());

  // Numbers must be written as plain integers: 1e3 is refused although its value is whole, and
  // strings are not converted.
  const char* bad[] = {
      R"([])",
      R"(7)",
      R"({"width":"48"})",
      R"({"widthDots":1.5})",
      R"({"lines":{}})",
      R"({"lines":["text"]})",
      R"({"lines":[{"size":"2"}]})",
      R"({"lines":[{"bold":1}]})",
      R"({"cut":"yes"})",
      R"({"printer":[]})",
      R"({"copies":1e3})",
      R"({"job":5})",
  };
  for (const char* text : bad) EXPECT_FALSE(DecodeTicketParams(ParseJson(text).value()).ok()) << text;
}

TEST(DecodeTicketParamsTest, NumberGoesToTheMemberOfItsOperation) {
  // The second row has n ahead of t, so the member cannot be chosen while n is being read. Types
  // match exactly, so "QR" leaves all three at 0, as text does.
  struct Case {
    const char* op;
    std::int64_t module_size, feed_lines, max_width;
  } cases[] = {
      {R"({"t":"qr","n":4})", 4, 0, 0},
      {R"({"n":5,"t":"feed"})", 0, 5, 0},
      {R"({"t":"image","n":300})", 0, 0, 300},
      {R"({"t":"text","n":7})", 0, 0, 0},
      {R"({"n":7})", 0, 0, 0},
      {R"({"t":"QR","n":7})", 0, 0, 0},
  };
  for (const Case& c : cases) {
    Result<TicketParams> p =
        DecodeTicketParams(ParseJson(std::string(R"({"lines":[)") + c.op + "]}").value());
    ASSERT_TRUE(p.ok()) << c.op;
    ASSERT_EQ(p->Lines.size(), 1u) << c.op;
    EXPECT_EQ(p->Lines[0].ModuleSize, c.module_size) << c.op;
    EXPECT_EQ(p->Lines[0].FeedLines, c.feed_lines) << c.op;
    EXPECT_EQ(p->Lines[0].MaxWidth, c.max_width) << c.op;
  }
}

}  // namespace
}  // namespace corvane::escpos
