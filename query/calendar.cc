/*
 * Converts between day counts and dates and formats local times as ISO 8601 text. Floor division
 * splits a time into a day number and a second of the day, so times before 1970 still give a
 * second from 0 to 86399. Day numbers then pass through the two civil conversions, which are
 * inverses of each other and on which the week and text functions build. Nothing is shared between
 * calls.
 */
#include "query/calendar.h"

#include <cstdio>

#include "record/session_record.h"

namespace harvane::query {

// After Howard Hinnant's days_from_civil and civil_from_days: eras of
// 400 years, each of 146097 days, with the year starting in March so that
// the leap day is the last of it.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  const std::int64_t y = year - (month <= 2);
  const std::int64_t era = floorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  // Months count from March as 0 to February as 11, and (153 * m + 2) / 5 is the number of days
  // before month m: 0 for March, 31 for April.
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the count from 0000-03-01 to 1970-01-01. For 1970-01-01 itself, era 4 and doe 135080
  // give 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// For -1 the day is -1 and the second 86399, which gives 1969-12-31 23:59:59, a Wednesday (3),
// with tm_yday 364.
std::tm brokenDown(std::int64_t local) {
  const std::int64_t days = floorDiv(local, 86400);
  const std::int64_t second = floorMod(local, 86400);
  const CivilDate d = civilFromDays(days);
  std::tm tm{};
  tm.tm_year = static_cast<int>(d.year - 1900);
  tm.tm_mon = d.month - 1;
  tm.tm_mday = d.day;
  tm.tm_hour = static_cast<int>(second / 3600);
  tm.tm_min = static_cast<int>(second / 60 % 60);
  tm.tm_sec = static_cast<int>(second % 60);
  tm.tm_wday = static_cast<int>(floorMod(days + 4, 7));  // 1970-01-01 was a Thursday
  tm.tm_yday = static_cast<int>(days - daysFromCivil(d.year, 1, 1));
  return tm;
}

CivilDate civilFromDays(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // The leap days are taken out before dividing by 365. The last term matters only on the era's
  // final day, 146096, which would otherwise give year 400 instead of 399.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, so they get one year back.
  return {yoe + era * 400 + (month <= 2), month, day};
}

bool isCalendarDate(std::int64_t year, int month, int day) {
  if (month < 1 || month > 12 || day < 1) return false;
  // The range check above keeps month - 1 inside this table.
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = floorMod(year, 4) == 0 && (floorMod(year, 100) != 0 || floorMod(year, 400) == 0);
  return day <= kDays[month - 1] + (month == 2 && leap);
}

std::optional<std::int64_t> parseIsoDate(std::string_view text) {
  // The length is tested first, so the fixed positions read here and in digits all exist.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto digits = [&](std::size_t at, std::size_t n) -> std::optional<int> {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  if (!year || !month || !day || !isCalendarDate(*year, *month, *day)) return std::nullopt;
  return daysFromCivil(*year, *month, *day);
}

std::int64_t mondayOf(std::int64_t days) {
  // 1970-01-01 was a Thursday, three days after a Monday.
  return days - floorMod(days + 3, 7);
}

IsoWeek isoWeekOf(std::int64_t days) {
  // The week belongs to the year of its Thursday.
  const std::int64_t thursday = mondayOf(days) + 3;
  const std::int64_t year = civilFromDays(thursday).year;
  // 2027-01-01 is a Friday; its Thursday is 2026-12-31, day 364 counted from 0, so the result is
  // week 53 of 2026.
  return {year, static_cast<int>((thursday - daysFromCivil(year, 1, 1)) / 7 + 1)};
}

namespace {

// Four digits, or a sign and at least four: ISO 8601's expanded years.
void appendYear(std::string& out, std::int64_t year) {
  if (year < 0 || year > 9999) out += year < 0 ? '-' : '+';
  record::appendFourDigits(out, year < 0 ? -year : year);
}

}  // namespace

std::string isoDate(std::int64_t days) {
  const CivilDate d = civilFromDays(days);
  std::string out;
  appendYear(out, d.year);
  out += '-';
  record::appendTwoDigits(out, d.month);
  out += '-';
  record::appendTwoDigits(out, d.day);
  return out;
}

std::string isoWeekText(const IsoWeek& week) {
  std::string out;
  appendYear(out, week.year);
  out += "-W";
  record::appendTwoDigits(out, week.week);
  return out;
}

std::string isoMonth(std::int64_t year, int month) {
  std::string out;
  appendYear(out, year);
  out += '-';
  record::appendTwoDigits(out, month);
  return out;
}

std::string isoDateTime(std::int64_t localSeconds) {
  const auto second = static_cast<int>(floorMod(localSeconds, 86400));
  std::string out = isoDate(floorDiv(localSeconds, 86400));
  out += 'T';
  record::appendTwoDigits(out, second / 3600);
  out += ':';
  record::appendTwoDigits(out, second / 60 % 60);
  out += ':';
  record::appendTwoDigits(out, second % 60);
  return out;
}

std::string isoDateTime(std::int64_t localSeconds, std::int32_t offset) {
  // localSeconds already includes the offset, which is only written out, not added.
  if (offset == 0) return isoDateTime(localSeconds).append("Z");
  // Widened before negating, since the lowest 32-bit value has no positive counterpart. An offset
  // of -12600 gives 12600 and prints as "-03:30".
  const long long size = offset < 0 ? -static_cast<long long>(offset) : offset;
  char zone[48];
  if (size % 60 != 0) {
    std::snprintf(zone, sizeof zone, "%c%02lld:%02lld:%02lld", offset < 0 ? '-' : '+', size / 3600, size / 60 % 60,
                  size % 60);
  } else {
    std::snprintf(zone, sizeof zone, "%c%02lld:%02lld", offset < 0 ? '-' : '+', size / 3600, size / 60 % 60);
  }
  return isoDateTime(localSeconds).append(zone);
}

}  // namespace harvane::query
