// The local broken-down time of a time value, on every platform.
#pragma once

#include <cstdint>
#include <ctime>

namespace harvane::platform {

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
inline std::int32_t utcOffsetAt(std::time_t t) {
  std::tm local{}, utc{};
  if (!localTime(t, local) || !utcTime(t, utc)) return 0;
  // Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
  auto days = [](std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
  };
  auto seconds = [&](const std::tm& tm) {
    return days(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday)) * 86400 +
           tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  };
  return static_cast<std::int32_t>(seconds(local) - seconds(utc));
}

}  // namespace harvane::platform
