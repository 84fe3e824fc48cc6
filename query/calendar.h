// Calendar arithmetic for the queries of harvane-stats: days since
// 1970-01-01 in the proleptic Gregorian calendar, ISO 8601 weeks and the
// texts of ISO 8601 dates and times. No time zone is consulted: every time
// here is already the board's local time, counted in seconds as if it were
// UTC.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace harvane::query {

struct CivilDate {
  std::int64_t year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};

// Days from 1970-01-01 to the date; negative before it. Any year, no checks.
std::int64_t daysFromCivil(std::int64_t year, int month, int day);
CivilDate civilFromDays(std::int64_t days);

// The calendar fields of a local time in seconds, as strftime takes them
// (tm_isdst 0).
std::tm brokenDown(std::int64_t local);

// Floor division and the remainder that goes with it, for times before 1970.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

// Is the date a day of the calendar (February 29 only in leap years)?
bool isCalendarDate(std::int64_t year, int month, int day);

// The day number of an ISO 8601 calendar date "YYYY-MM-DD" (four digits of
// year, two of month and day), or nothing for any other text or a day the
// calendar does not have.
std::optional<std::int64_t> parseIsoDate(std::string_view text);

// The ISO 8601 week of a day: weeks start on Monday, and week 1 of a year is
// the one that holds its first Thursday.
struct IsoWeek {
  std::int64_t year;
  int week;  // 1 to 53
};
IsoWeek isoWeekOf(std::int64_t days);
// The Monday that starts the ISO week of a day.
std::int64_t mondayOf(std::int64_t days);

// "2026-12-22", "2026-W52", "2026-12"; years outside 0 to 9999 get a sign
// and at least four digits, as ISO 8601's expanded form.
std::string isoDate(std::int64_t days);
std::string isoWeekText(const IsoWeek& week);
std::string isoMonth(std::int64_t year, int month);

// "2026-12-22T08:45:00" for local seconds; with `offset` seconds east of UTC,
// "2026-12-22T08:45:00+01:00" (or "Z" for 0; seconds of an offset that has
// them are kept: "+05:30:15").
std::string isoDateTime(std::int64_t localSeconds);
std::string isoDateTime(std::int64_t localSeconds, std::int32_t offset);

}  // namespace harvane::query
