/*
 * Converts between nanosecond counts since 1970, calendar fields and text, asking the C library
 * only for the clock and the local fields. Writing splits the count into whole seconds and a
 * fraction, shifts the seconds by the local offset and breaks them into fields; parsing goes the
 * other way through DaysFromCivil. Both directions use a calendar whose year starts in March,
 * which puts the leap day last. The zero time is a separate flag and bypasses this arithmetic.
 */
#include "util/time.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace corvane {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months 10 and 11 of the previous March-based year. 1970-01-01
  // becomes day 306 of year 1969, and 4 * 146097 + 135080 equals 719468, so the result is 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day, hour, minute, second;
};

Civil CivilFromSeconds(std::int64_t s) {
  std::int64_t days = s / 86400;
  std::int64_t rem = s % 86400;
  // Division truncates towards zero, so times before 1970 may need one day less: -1 gives day -1
  // and remainder 86399, that is 1969-12-31 23:59:59.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  Civil c;
  c.day = doy - (153 * mp + 2) / 5 + 1;
  c.month = mp < 10 ? mp + 3 : mp - 9;
  c.year = static_cast<std::int64_t>(yoe) + era * 400 + (c.month <= 2);
  c.hour = static_cast<unsigned>(rem / 3600);
  c.minute = static_cast<unsigned>(rem / 60 % 60);
  c.second = static_cast<unsigned>(rem % 60);
  return c;
}

// Rounds towards minus infinity, so -1 ns falls in second -1 and leaves a fraction of 999999999
// instead of a negative one.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool Digits(std::string_view s, std::size_t pos, std::size_t n, unsigned& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return true;
}

}  // namespace

long LocalOffsetSeconds(std::int64_t unix_seconds) {
  // std::localtime shares one buffer; the lock keeps callers apart.
  static std::mutex mu;
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  {
    std::lock_guard<std::mutex> lock(mu);
    const std::tm* p = std::localtime(&t);
    if (p == nullptr) return 0;
    tm = *p;
  }
  // Reads the local fields as if they were UTC; the difference from the real instant is the
  // offset, 3600 for a zone one hour east.
  const std::int64_t local = DaysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                           static_cast<unsigned>(tm.tm_mday)) *
                                 86400 +
                             tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  return static_cast<long>(local - unix_seconds);
}

Time Time::Now() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return Time(ns.count());
}

Time Time::Add(std::chrono::nanoseconds d) const {
  // The zero time is no point on the scale, so adding to it leaves it zero.
  if (zero_) return *this;
  return Time(ns_ + d.count());
}

std::chrono::nanoseconds Time::Since(const Time& other) const {
  if (zero_) return std::chrono::nanoseconds::min();
  if (other.zero_) return std::chrono::nanoseconds::max();
  return std::chrono::nanoseconds(ns_ - other.ns_);
}

std::string Time::Rfc3339() const {
  if (zero_) return "0001-01-01T00:00:00Z";
  const std::int64_t sec = FloorDiv(ns_, 1000000000);
  long frac = static_cast<long>(ns_ - sec * 1000000000);
  const long off = LocalOffsetSeconds(sec);
  const Civil c = CivilFromSeconds(sec + off);
  char buf[80];
  int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02u:%02u:%02u",
                        static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
  std::string out(buf, static_cast<std::size_t>(n));
  if (frac != 0) {
    char f[16];
    // Padded to nine digits so that leading zeros survive: 1 ns becomes 000000001, while 500000000
    // is trimmed to 5.
    std::snprintf(f, sizeof f, "%09ld", frac);
    std::string fs(f);
    while (!fs.empty() && fs.back() == '0') fs.pop_back();
    out += '.';
    out += fs;
  }
  if (off == 0) {
    out += 'Z';
  } else {
    const long a = off < 0 ? -off : off;
    std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", off < 0 ? '-' : '+', a / 3600, a / 60 % 60);
    out += buf;
  }
  return out;
}

Result<Time> Time::ParseRfc3339(std::string_view s) {
  const Error bad = MakeError("hora no válida: \"" + std::string(s) + "\"");
  unsigned y, mo, d, h, mi, se;
  // The length test comes before the fixed positions are indexed; 20 is the 19 characters of date
  // and time plus at least one for the zone.
  if (!Digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !Digits(s, 11, 2, h) ||
      s[13] != ':' || !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, se)) {
    return bad;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59) return bad;
  std::size_t pos = 19;
  std::int64_t frac = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits past the ninth are read but dropped, and the loop below scales shorter fractions:
      // .12 becomes 120000000.
      if (digits < 9) frac = frac * 10 + (s[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return bad;
    for (std::size_t i = digits; i < 9; ++i) frac *= 10;
  }
  long off = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    unsigned oh, om;
    if (!Digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !Digits(s, pos + 4, 2, om) || oh > 23 || om > 59) {
      return bad;
    }
    off = static_cast<long>(oh * 3600 + om * 60);
    if (s[pos] == '-') off = -off;
    pos += 6;
  } else {
    return bad;
  }
  if (pos != s.size()) return bad;
  // Has to come before the year limits, which would turn year 1 away.
  if (y == 1 && mo == 1 && d == 1 && h == 0 && mi == 0 && se == 0 && frac == 0 && off == 0) {
    return Time();
  }
  // Nanoseconds since 1970 in 64 bits reach from 1678 to 2262.
  if (y < 1700 || y > 2200) return bad;
  // The offset is subtracted to reach UTC: 06:46:40+01:00 is 05:46:40Z.
  const std::int64_t sec = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se - off;
  return Time(sec * 1000000000 + frac);
}

std::string LocalLogStamp(std::int64_t unix_seconds) {
  const Civil c = CivilFromSeconds(unix_seconds + LocalOffsetSeconds(unix_seconds));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld/%02u/%02u %02u:%02u:%02u", static_cast<long long>(c.year),
                c.month, c.day, c.hour, c.minute, c.second);
  return buf;
}

}  // namespace corvane
