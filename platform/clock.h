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
// No calendar arithmetic is needed (views/calendar.h has the one there
// is): the two days are the same, or one apart, and where a year's end
// lies between them the later one is the first day of its year.
inline std::int32_t utcOffsetAt(std::time_t t) {
  std::tm local{}, utc{};
  if (!localTime(t, local) || !utcTime(t, utc)) return 0;
  const int days = local.tm_year == utc.tm_year ? local.tm_yday - utc.tm_yday : (local.tm_year > utc.tm_year ? 1 : -1);
  return days * 86400 + (local.tm_hour - utc.tm_hour) * 3600 + (local.tm_min - utc.tm_min) * 60 +
         (local.tm_sec - utc.tm_sec);
}

}  // namespace harvane::platform
