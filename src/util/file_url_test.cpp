/*
 * Compares FileUrl's output with whole expected URLs, covering kept characters, escaped ones and
 * leading slashes.
 */
#include "util/file_url.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Escaping goes byte by byte: é is two bytes in UTF-8 and becomes %C3%A9, a tab keeps its leading
// zero as %09, and '%' itself becomes %25, so the input is taken as not yet encoded.
TEST(FileUrl, PercentEncodesThePath) {
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"/C:/Users/Caja 1/AppData/Roaming/Corvane/tmp/3f9a0c1d2e.html",
       "file:///C:/Users/Caja%201/AppData/Roaming/Corvane/tmp/3f9a0c1d2e.html"},
      {"/home/ana/.local/share/Corvane/tmp/ab.html", "file:///home/ana/.local/share/Corvane/tmp/ab.html"},
      {"/C:/Users/José/t.html", "file:///C:/Users/Jos%C3%A9/t.html"},
      {"/a-_.~$&+,/:;=@Z9", "file:///a-_.~$&+,/:;=@Z9"},
      {"/!*'()?#%[]\"<>^`{|}\t\\", "file:///%21%2A%27%28%29%3F%23%25%5B%5D%22%3C%3E%5E%60%7B%7C%7D%09%5C"},
      {"///server/share/t.html", "file://///server/share/t.html"},
      {"/", "file:///"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileUrl(c.path), c.url) << c.path;
  }
}

}  // namespace
}  // namespace corvane
