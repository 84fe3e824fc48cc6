// The calendar of the queries: day numbers both ways, ISO weeks at the
// turns of the year, dates refused and the texts of times.
#include "query/calendar.h"

#include <gtest/gtest.h>

namespace harvane::query {
namespace {

TEST(Calendar, DayNumbersBothWays) {
  // Pairs the days on both sides of 1970-01-01 and of a leap day, and adds 1900-03-01, which
  // follows February 28 directly. 2106-02-07 is the last day that unsigned 32-bit seconds reach.
  const struct {
    std::int64_t year;
    int month, day;
    std::int64_t days;
  } cases[] = {
      {1970, 1, 1, 0},       {1969, 12, 31, -1},    {2000, 2, 29, 11016}, {2000, 3, 1, 11017},
      {2026, 12, 22, 20809}, {1900, 3, 1, -25508},  {2106, 2, 7, 49710},  {1600, 1, 1, -135140},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(daysFromCivil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;
    const CivilDate d = civilFromDays(c.days);
    EXPECT_EQ(d.year, c.year) << c.days;
    EXPECT_EQ(d.month, c.month) << c.days;
    EXPECT_EQ(d.day, c.day) << c.days;
  }
  // Every day of four centuries and a half goes there and back.
  for (std::int64_t days = -150000; days < 150000; ++days) {
    const CivilDate d = civilFromDays(days);
    // Checking the date itself catches an error that the way back would cancel out, such as a day
    // 0. The assertions end the test at the first failing day instead of reporting thousands.
    ASSERT_TRUE(isCalendarDate(d.year, d.month, d.day)) << days;
    ASSERT_EQ(daysFromCivil(d.year, d.month, d.day), days);
  }
}

TEST(Calendar, IsoDatesParsedStrictly) {
  EXPECT_EQ(parseIsoDate("2026-12-22"), 20809);
  EXPECT_EQ(parseIsoDate("2024-02-29"), daysFromCivil(2024, 2, 29));
  EXPECT_EQ(parseIsoDate("0000-01-01"), daysFromCivil(0, 1, 1));
  // Each text breaks one rule or more: length, separators, month or day out of range, February 29
  // in a common year, or a character that is no digit. "+026-12-22" has the right length and fails
  // only by its sign.
  for (const char* bad : {"", "2026-12-2", "2026-12-222", "26-12-22", "2026/12/22", "2026-13-01", "2026-00-10",
                          "2026-12-00", "2026-12-32", "2025-02-29", "1900-02-29", "2026-1a-01", "+026-12-22",
                          "2026-12-22T10:00", " 2026-12-22"}) {
    EXPECT_FALSE(parseIsoDate(bad)) << bad;
  }
}

TEST(Calendar, IsoWeeksAcrossTheTurnOfTheYear) {
  // The week from 2026-12-28 to 2027-01-03 has its Thursday in 2026 and stays W53 on both sides of
  // New Year. 2024-12-30 goes the other way, into the first week of 2025.
  const struct {
    const char* date;
    const char* week;
  } cases[] = {
      {"2026-12-28", "2026-W53"}, {"2027-01-03", "2026-W53"}, {"2027-01-04", "2027-W01"},
      {"2024-12-30", "2025-W01"}, {"2025-01-01", "2025-W01"}, {"2021-01-03", "2020-W53"},
      {"2008-12-29", "2009-W01"}, {"2026-12-22", "2026-W52"}, {"1970-01-01", "1970-W01"},
      {"1969-12-29", "1970-W01"}, {"1969-12-28", "1969-W52"},
  };
  for (const auto& c : cases) {
    // Dereferenced without a check, so a date added to the table must be one that parseIsoDate
    // accepts.
    const std::int64_t days = *parseIsoDate(c.date);
    EXPECT_EQ(isoWeekText(isoWeekOf(days)), c.week) << c.date;
    const std::int64_t monday = mondayOf(days);
    EXPECT_TRUE(monday <= days && days - monday < 7) << c.date;
    // A day and the Monday of its week must name the same week, even when they lie in different
    // years.
    EXPECT_EQ(isoWeekText(isoWeekOf(monday)), c.week) << c.date;
  }
  EXPECT_EQ(isoDate(mondayOf(*parseIsoDate("2027-01-03"))), "2026-12-28");
  EXPECT_EQ(isoDate(mondayOf(*parseIsoDate("2026-12-28"))), "2026-12-28");
}

TEST(Calendar, TimesAsIso8601) {
  EXPECT_EQ(isoDateTime(0), "1970-01-01T00:00:00");
  // Truncating division would put second -1 on day 0; floor division puts it on the day before.
  EXPECT_EQ(isoDateTime(-1), "1969-12-31T23:59:59");
  EXPECT_EQ(isoDateTime(20809 * 86400LL + 8 * 3600 + 45 * 60 + 7), "2026-12-22T08:45:07");
  // 3600 is local time already, so the hour stays 01 and the offset only adds the suffix.
  EXPECT_EQ(isoDateTime(3600, 3600), "1970-01-01T01:00:00+01:00");
  EXPECT_EQ(isoDateTime(0, 0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(isoDateTime(0, -(5 * 3600 + 30 * 60)), "1970-01-01T00:00:00-05:30");
  EXPECT_EQ(isoDateTime(0, 5 * 3600 + 30 * 60 + 15), "1970-01-01T00:00:00+05:30:15");
  EXPECT_EQ(isoDate(daysFromCivil(12345, 6, 7)), "+12345-06-07");
  EXPECT_EQ(isoDate(daysFromCivil(-1, 6, 7)), "-0001-06-07");
  EXPECT_EQ(isoMonth(2026, 2), "2026-02");
}

}  // namespace
}  // namespace harvane::query
