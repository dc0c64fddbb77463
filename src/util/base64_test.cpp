#include "util/base64.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Base64, EncodesStandardPadded) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"\x1b\x40", "G0A="}, {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(c.in), c.out);
    Result<std::string> back = Base64Decode(c.out);
    ASSERT_TRUE(back.ok()) << c.out;
    EXPECT_EQ(back.value(), c.in);
  }
}

TEST(Base64, DecodeRules) {
  struct Case {
    const char* in;
    bool ok;
    const char* out;
  } cases[] = {
      {"Zm9v\r\nYmFy", true, "foobar"},  // line breaks skipped
      {"Zm8=\n", true, "fo"},
      {"Zm8", false, ""},  // missing padding
      {"Zg=", false, ""},
      {"Zm 9v", false, ""},  // space is not skipped
      {"Zm9v\tYmFy", false, ""},
      {"Zm-v", false, ""},  // URL-safe alphabet
      {"Zm_v", false, ""},
      {"Zg==Zg==", false, ""},  // data after padding
      {"=Zg=", false, ""},
      {"Z===", false, ""},
      // Longer texts, whose whole quanta are checked apart from the last.
      {"Zm9vYmFy\r\nYmF6", true, "foobarbaz"},
      {"Zm9vYmFyYmF6Zg==", true, "foobarbazf"},
      {"Zm9vYmFy*mFyYmF6", false, ""},
      {"Zm8=Zm9vYmFyYmF6", false, ""},
      {"Zm9vYmFyYmF6Zg=", false, ""},
  };
  for (const Case& c : cases) {
    Result<std::string> r = Base64Decode(c.in);
    EXPECT_EQ(r.ok(), c.ok) << c.in;
    if (c.ok && r.ok()) {
      EXPECT_EQ(r.value(), c.out);
    }
    // The check without decoding follows the same rules.
    Result<std::size_t> size = Base64DecodedSize(c.in);
    EXPECT_EQ(size.ok(), c.ok) << c.in;
    if (c.ok && size.ok()) {
      EXPECT_EQ(size.value(), std::string(c.out).size()) << c.in;
    }
  }
}

TEST(Base64, AppendAddsToWhatIsThere) {
  std::string out = "{\"data\":\"";
  Base64Append(out, std::string("\xff\xfe\x00", 3));
  Base64Append(out, "fo");
  EXPECT_EQ(out, "{\"data\":\"//4AZm8=");
}

TEST(Base64, ErrorNamesThePosition) {
  Result<std::string> r = Base64Decode("Zm9v*mFy");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("4"), std::string::npos) << r.error().message;
  Result<std::size_t> size = Base64DecodedSize("Zm9v*mFy");
  ASSERT_FALSE(size.ok());
  EXPECT_EQ(size.error().message, r.error().message);
}

}  // namespace
}  // namespace corvane
