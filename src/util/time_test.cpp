/*
 * Checks that instants survive the trip to RFC 3339 text and back under several time zones, and
 * that malformed text is turned away. Zones are POSIX rule strings set through TZ, so the expected
 * offsets do not depend on the machine's own zone. The fixture owns the override and drops it
 * after each test.
 */
#include "util/time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "testing/scoped_env.h"

namespace corvane {
namespace {

// Runs the body under a fixed time zone, restoring the previous one after.
class ZoneTest : public ::testing::Test {
 protected:
  void SetZone(const char* tz) {
    zone_.reset();  // the old value is the one from before the test
    zone_.emplace("TZ", tz);
    // Makes the C library read TZ again; without it localtime may keep the former zone.
    tzset();
  }
  void TearDown() override {
    zone_.reset();
    tzset();
  }

 private:
  std::optional<testing::ScopedEnv> zone_;
};

// POSIX zone strings count hours west of UTC, so CET-1 is +01:00 and <-03>3 is -03:00. The July
// case falls in daylight saving time and gets +02:00.
TEST_F(ZoneTest, WritesLocalOffsetAndTrimmedNanoseconds) {
  struct Case {
    const char* tz;
    std::int64_t ns;
    const char* want;
  } cases[] = {
      {"UTC0", 0, "1970-01-01T00:00:00Z"},
      {"UTC0", 1500000000, "1970-01-01T00:00:01.5Z"},
      {"UTC0", 1'765'000'000'123'456'789, "2025-12-06T05:46:40.123456789Z"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1'765'000'000'120'000'000, "2025-12-06T06:46:40.12+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1'751'328'000'000'000'000, "2025-07-01T02:00:00+02:00"},
      {"<-03>3", 1'765'000'000'000'000'001, "2025-12-06T02:46:40.000000001-03:00"},
  };
  for (const Case& c : cases) {
    SetZone(c.tz);
    Time t = Time::FromUnixNanos(c.ns);
    EXPECT_EQ(t.Rfc3339(), c.want) << c.tz;
    Result<Time> back = Time::ParseRfc3339(c.want);
    ASSERT_TRUE(back.ok()) << c.want;
    EXPECT_EQ(back.value(), t) << c.want;
  }
}

TEST(Time, ZeroTime) {
  EXPECT_TRUE(Time().IsZero());
  EXPECT_EQ(Time().Rfc3339(), "0001-01-01T00:00:00Z");
  Result<Time> z = Time::ParseRfc3339("0001-01-01T00:00:00Z");
  ASSERT_TRUE(z.ok());
  EXPECT_TRUE(z.value().IsZero());
  EXPECT_TRUE(Time() < Time::Now());
}

// The last text is well formed, but its year lies below the limit of 1700.
TEST(Time, RejectsMalformedText) {
  for (const char* s :
       {"", "2025-12-06", "2025-12-06T05:46:40", "2025-13-06T05:46:40Z", "2025-12-06T05:46:40.Z",
        "2025-12-06T05:46:40+0100", "2025-12-06T05:46:40Zx", "0500-01-01T00:00:00Z"}) {
    EXPECT_FALSE(Time::ParseRfc3339(s).ok()) << s;
  }
}

TEST_F(ZoneTest, LogStampIsLocalToTheSecond) {
  SetZone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(LocalLogStamp(1'765'000'000), "2025/12/06 06:46:40");
}

}  // namespace
}  // namespace corvane
