#include "platform/clock.h"

#include <gtest/gtest.h>

#include "testsupport/clock.h"

namespace harvane::platform {
namespace {

TEST(Clock, UtcOffsetIsTheLocalTimeAheadOfUtc) {
  constexpr std::time_t kWinter = 1797908854;  // Tue Dec 22 03:07:34 2026 UTC
  struct Case {
    const char* tz;
    std::int32_t offset;
  } cases[] = {{"UTC0", 0}, {"CET-1", 3600}, {"EST5", -5 * 3600}, {"NPT-5:45", 5 * 3600 + 45 * 60}, {"LNT-14", 14 * 3600}, {"BIT12", -12 * 3600}};
  for (const Case& c : cases) {
    testing::setTimeZone(c.tz);
    EXPECT_EQ(utcOffsetAt(kWinter), c.offset) << c.tz;
    // Across a year's end locally and in UTC, either way round, and the
    // last day of a leap year.
    EXPECT_EQ(utcOffsetAt(1798761599), c.offset) << c.tz;  // 2026-12-31 23:59:59 UTC
    EXPECT_EQ(utcOffsetAt(1798761600), c.offset) << c.tz;  // 2027-01-01 00:00:00 UTC
    EXPECT_EQ(utcOffsetAt(1735689599), c.offset) << c.tz;  // 2024-12-31 23:59:59 UTC
  }
  testing::setTimeZone("UTC0");
}

}  // namespace
}  // namespace harvane::platform
