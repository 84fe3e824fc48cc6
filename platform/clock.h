// The local broken-down time of a time value, on every platform.
#pragma once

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

}  // namespace harvane::platform
