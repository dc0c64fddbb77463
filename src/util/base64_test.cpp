#include "util/base64.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Base64, Decode) {
  struct Case {
    const char* text;
    bool ok;
    std::string bytes;
  } cases[] = {
      {"", true, ""},
      {"G0A=", true, "\x1b\x40"},
      {"QQ==", true, "A"},
      {"QUJD", true, "ABC"},
      {"QUJDRA==", true, "ABCD"},
      {"QUJD\r\nRA==\n", true, "ABCD"},
      {"G0A", false, ""},
      {"QQ=", false, ""},
      {"QQ==QQ==", false, ""},
      {"Q===", false, ""},
      {"QU!D", false, ""},
  };
  for (const Case& c : cases) {
    Result<std::string> r = Base64Decode(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.text;
    if (r.ok()) {
      EXPECT_EQ(r.value(), c.bytes) << c.text;
    }
  }
}

TEST(Base64, RoundTripOfEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (std::size_t n = 0; n < 6; ++n) {
    const std::string bytes = all.substr(n);
    Result<std::string> back = Base64Decode(Base64Encode(bytes));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), bytes);
  }
}

}  // namespace
}  // namespace corvane
