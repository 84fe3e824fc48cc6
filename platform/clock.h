// The local broken-down time of a time value, on every platform.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>

namespace harvane::platform {

// For a program that turns many times to or from local time: names the
// zone the system uses when TZ does not name one, the same zone. The C
// library looks at /etc/localtime again for each mktime while TZ is unset,
// once in all when TZ is set: a million sessions cost a million file
// status queries otherwise. Call it first in main, before any thread.
inline void holdLocalZone() {
#ifndef _WIN32
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
#endif
}

// False when the value has no local time (before 1970 on some systems).
inline bool localTime(std::time_t t, std::tm& out) {
#ifdef _WIN32
  return ::localtime_s(&out, &t) == 0;
#else
  return ::localtime_r(&t, &out) != nullptr;
#endif
}

// The broken-down UTC time of a time value.
inline bool utcTime(std::time_t t, std::tm& out) {
#ifdef _WIN32
  return ::gmtime_s(&out, &t) == 0;
#else
  return ::gmtime_r(&t, &out) != nullptr;
#endif
}

// Seconds east of UTC of the local time at `t`: the local and the UTC
// calendar times of the same moment, told apart. 0 when either is unknown.
// No calendar arithmetic is needed (query/calendar.h has the one there
// is): the two days are the same, or one apart, and where a year's end
// lies between them the later one is the first day of its year.
inline std::int32_t utcOffsetAt(std::time_t t) {
  std::tm local{}, utc{};
  if (!localTime(t, local) || !utcTime(t, utc)) return 0;
  const int days = local.tm_year == utc.tm_year ? local.tm_yday - utc.tm_yday : (local.tm_year > utc.tm_year ? 1 : -1);
  return days * 86400 + (local.tm_hour - utc.tm_hour) * 3600 + (local.tm_min - utc.tm_min) * 60 +
         (local.tm_sec - utc.tm_sec);
}

// The moment the local clock reads `text`, "YYYY-MM-DDTHH:MM:SS" (from
// 1970 on, as far as the system reckons), as the system's mktime takes it: for a time the change to
// summer time skips, or that the change back shows twice, the one mktime
// gives. Nothing for any other text, a day the calendar does not have, or a
// time the system cannot give.
inline std::optional<std::time_t> fromLocalText(std::string_view text) {
  static constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:dd";
  if (text.size() != kForm.size()) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kForm[i] == 'd' ? !digit : text[i] != kForm[i]) return std::nullopt;
  }
  const auto number = [&](std::size_t at, std::size_t length) {
    int n = 0;
    for (std::size_t i = at; i < at + length; ++i) n = n * 10 + (text[i] - '0');
    return n;
  };
  std::tm tm{};
  tm.tm_year = number(0, 4) - 1900;
  tm.tm_mon = number(5, 2) - 1;
  tm.tm_mday = number(8, 2);
  tm.tm_hour = number(11, 2);
  tm.tm_min = number(14, 2);
  tm.tm_sec = number(17, 2);
  tm.tm_isdst = -1;
  if (tm.tm_year < 70 || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      tm.tm_sec > 59) {
    return std::nullopt;
  }
  const std::tm asked = tm;
  const std::time_t t = std::mktime(&tm);
  // mktime carries a day past its month's end (February 30) into the next:
  // such a date comes back as another one. An hour that summer time skips
  // moves only the time.
  std::tm back{};
  if (t == static_cast<std::time_t>(-1) || !localTime(t, back) || back.tm_year != asked.tm_year ||
      back.tm_mon != asked.tm_mon || back.tm_mday != asked.tm_mday) {
    return std::nullopt;
  }
  return t;
}

}  // namespace harvane::platform
