/*
 * Runs OriginHost over a table of origins and checks both whether the text is accepted and which
 * host comes out. Success with an empty host is a result of its own: "null" and
 * "http:shop.example" are accepted but name no host. Bad ports, brackets, percent escapes and
 * control characters make the call fail instead.
 */
#include "security/url_host.h"

#include <gtest/gtest.h>

namespace corvane::security {
namespace {

// host is compared only when ok is true; rows that expect a refusal leave it empty.
struct HostCase {
  const char* origin;
  bool ok;
  const char* host;
};

TEST(OriginHostTest, Hosts) {
  const HostCase cases[] = {
      {"https://shop.example", true, "shop.example"},
      {"https://shop.example:8443", true, "shop.example"},
      {"http://localhost", true, "localhost"},
      {"http://localhost:3000", true, "localhost"},
      {"http://LOCALHOST", true, "LOCALHOST"},
      {"http://127.0.0.1:8080", true, "127.0.0.1"},
      {"http://[::1]", true, "::1"},
      {"http://[::1]:8080", true, "::1"},
      {"http://[fe80::1%25eth0]", true, "fe80::1%eth0"},
      {"chrome-extension://abcdef", true, "abcdef"},
      {"file://", true, ""},
      {"http://user:pw@localhost:1", true, "localhost"},
      {"http://shop.example/path?q#f", true, "shop.example"},
      {"http://shop.example:", true, "shop.example"},
      {"http://local%68ost", true, "localhost"},
      {"null", true, ""},
      {"shop.example", true, ""},
      {"http:shop.example", true, ""},
      {"//localhost:80", true, "localhost"},
      {"http://xn--bcher-kva.example", true, "xn--bcher-kva.example"},
      {"http://bücher.example", true, "bücher.example"},
      // Refused by the parser.
      {"http://shop.example:80x", false, ""},
      {"http://shop.example:-1", false, ""},
      {"http://[::1", false, ""},
      {"http://[::1]x", false, ""},
      {"http://[::1]:a", false, ""},
      {"http://%zz.example", false, ""},
      {"http://shop.example/%4", false, ""},
      {"http://shop\n.example", false, ""},
      {"http://shop.example\x7f", false, ""},
      {"http://shop.example\t", false, ""},
      {"http://sh op.example", false, ""},
      {"http://a:b:c", false, ""},
      {"http://::1", false, ""},
      {":shop", false, ""},
      {"1http://shop", false, ""},
      {"ht tp://shop", false, ""},
  };
  for (const HostCase& c : cases) {
    Result<std::string> host = OriginHost(c.origin);
    EXPECT_EQ(host.ok(), c.ok) << c.origin;
    // A refused origin has no value to read, and a wrong outcome was already reported by the check
    // above.
    if (host.ok() && c.ok) {
      EXPECT_EQ(host.value(), c.host) << c.origin;
    }
  }
}

}  // namespace
}  // namespace corvane::security
