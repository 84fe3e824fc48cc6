// Time zones and UTC conversions for tests, on every platform.
#pragma once

#include <cstdlib>
#include <ctime>

namespace harvane::testing {

// Sets the TZ variable ("UTC0", "CET-1") for the local-time conversions.
inline void setTimeZone(const char* tz) {
#ifdef _WIN32
  ::_putenv_s("TZ", tz);
  ::_tzset();
#else
  ::setenv("TZ", tz, 1);
  ::tzset();
#endif
}

inline std::time_t fromUtc(std::tm tm) {
#ifdef _WIN32
  return ::_mkgmtime(&tm);
#else
  return ::timegm(&tm);
#endif
}

inline std::tm toUtc(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  ::gmtime_s(&tm, &t);
#else
  ::gmtime_r(&t, &tm);
#endif
  return tm;
}

}  // namespace harvane::testing
