// The first lines of a real run's standard output, "Harvane started at
// <time>" and a blank line: the time is the one clock reading the run
// decides everything by. Tests compare what follows it, and derive what
// depends on the time (today's date, a stamp) from it, never from their
// own reading of the clock: two runs, or a run and the test, may fall in
// different seconds, or on either side of midnight.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <mutex>
#include <regex>
#include <string>

#include "testsupport/clock.h"

namespace harvane::testing {

inline const std::regex& bannerPattern() {
  static const std::regex banner(
      "Harvane started at (Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
      "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ([ 123][0-9]) "
      "([0-2][0-9]):([0-5][0-9]):([0-6][0-9]) ([0-9]{4})\n\n");
  return banner;
}

// What the run printed after its banner; a failure of the calling test
// when the output does not begin with one.
inline std::string afterBanner(const std::string& out) {
  std::smatch m;
  if (!std::regex_search(out, m, bannerPattern(), std::regex_constants::match_continuous)) {
    ADD_FAILURE() << "no banner in: " << out;
    return out;
  }
  return m.suffix();
}

// The time the banner shows, as a calendar time; a failure of the calling
// test, and all zeros, when there is none.
inline std::tm bannerCalendarTime(const std::string& out) {
  std::smatch m;
  std::tm tm{};
  if (!std::regex_search(out, m, bannerPattern(), std::regex_constants::match_continuous)) {
    ADD_FAILURE() << "no banner in: " << out;
    return tm;
  }
  static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  tm.tm_mon = static_cast<int>(kMonths.find(m.str(2)) / 3);
  tm.tm_mday = std::stoi(m.str(3));
  tm.tm_hour = std::stoi(m.str(4));
  tm.tm_min = std::stoi(m.str(5));
  tm.tm_sec = std::stoi(m.str(6));
  tm.tm_year = std::stoi(m.str(7)) - 1900;
  return tm;
}

// The moment of a run started with TZ=UTC, as its banner shows it.
inline std::time_t bannerTimeUtc(const std::string& out) { return fromUtc(bannerCalendarTime(out)); }

// The day, counted from 1970-01-01, of a run started with TZ=UTC.
inline std::time_t bannerDayUtc(const std::string& out) { return bannerTimeUtc(out) / 86400; }

// The first and the last day that runs started with TZ=UTC began on, as
// their banners show; runs may be added from several threads at once.
// Runs that read the clock on either side of midnight may take the lock of
// callerlog.dat in another order than they read it in: which day's totals
// count how many sessions then depends on that order.
class RunDays {
 public:
  void add(const std::string& out) {
    const std::time_t day = bannerDayUtc(out);
    std::lock_guard<std::mutex> guard(lock_);
    first_ = std::min(first_, day);
    last_ = std::max(last_, day);
  }
  bool oneDay() const {
    std::lock_guard<std::mutex> guard(lock_);
    return first_ == last_;
  }

 private:
  mutable std::mutex lock_;
  std::time_t first_ = std::numeric_limits<std::time_t>::max();
  std::time_t last_ = std::numeric_limits<std::time_t>::min();
};

}  // namespace harvane::testing
