#include "views/metrics_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "testsupport/clock.h"
#include "testsupport/records.h"
#include "views/format_parts.h"

namespace harvane::views {

using query::Session;

namespace {

constexpr std::time_t kNow = 1797908854;  // Tue Dec 22 03:07:34 2026 UTC

// The samples by name and labels, and the families that HELP and TYPE name.
struct Parsed {
  std::map<std::string, std::string> samples;
  std::vector<std::string> families;
};

Parsed parse(const std::string& text) {
  Parsed p;
  std::istringstream in(text);
  std::string line;
  std::string current;
  while (std::getline(in, line)) {
    if (line.rfind("# HELP ", 0) == 0) {
      current = line.substr(7, line.find(' ', 7) - 7);
      p.families.push_back(current);
      continue;
    }
    if (line.rfind("# TYPE ", 0) == 0) {
      EXPECT_EQ(line, "# TYPE " + current + " gauge");
      continue;
    }
    const auto space = line.rfind(' ');
    const std::string series = line.substr(0, space);
    EXPECT_EQ(series.substr(0, series.find('{')), current) << "a sample outside its family: " << line;
    EXPECT_TRUE(p.samples.emplace(series, line.substr(space + 1)).second) << "twice: " << line;
  }
  return p;
}

TEST(MetricsText, ShowsTheTotalsTheBestDaysAndTheRing) {
  testing::setTimeZone("UTC0");
  record::StatsBlock block;
  block.header = {4, 0, 1000};
  block.callersToday = testing::dailyTotals({{"stamp", kNow}, {"calls", 3}, {"downloadBytes", 123456}});
  block.mailPreviousDay = testing::dailyTotals({{"stamp", kNow - 86400}, {"calls", 2}, {"uploads", 5}});
  block.callerPeaks.calls.value = 9;
  block.mailPeaks.uploadBytes.value = 77;
  stats::RingContents ring;
  ring.sessions = 5;
  ring.newestOfNode[1] = testing::sessionRecord({{"node", 1}, {"endDate", 262212}, {"endTime", 185}});
  ring.newestOfNode[7] = testing::sessionRecord({{"node", 7}, {"endDate", 993112}, {"endTime", 1439}});
  // A date the host never writes names no time.
  ring.newestOfNode[9] = testing::sessionRecord({{"node", 9}, {"endDate", 261399}, {"endTime", 10}});

  const Parsed p = parse(metricsText(block, ring));
  const std::map<std::string, std::string> expected = {
      {"harvane_daily_calls{kind=\"callers\",day=\"today\"}", "3"},
      {"harvane_daily_calls{kind=\"mail\",day=\"previousDay\"}", "2"},
      {"harvane_daily_calls{kind=\"mail\",day=\"today\"}", "0"},
      {"harvane_daily_download_bytes{kind=\"callers\",day=\"today\"}", "123456"},
      {"harvane_daily_uploads{kind=\"mail\",day=\"previousDay\"}", "5"},
      {"harvane_daily_updated_timestamp_seconds{kind=\"callers\",day=\"today\"}", std::to_string(kNow)},
      {"harvane_daily_updated_timestamp_seconds{kind=\"callers\",day=\"previousDay\"}", "0"},
      {"harvane_best_day_calls{kind=\"callers\"}", "9"},
      {"harvane_best_day_upload_bytes{kind=\"mail\"}", "77"},
      {"harvane_ring_slots", "1001"},
      {"harvane_ring_sessions", "5"},
      // 12-22-26 03:05, and 12-31-99 23:59 of the century nearest 2026.
      {"harvane_node_last_session_end_timestamp_seconds{node=\"1\"}", std::to_string(kNow - 154)},
      {"harvane_node_last_session_end_timestamp_seconds{node=\"7\"}", "946684740"},
  };
  for (const auto& [series, value] : expected) {
    SCOPED_TRACE(series);
    ASSERT_TRUE(p.samples.count(series));
    EXPECT_EQ(p.samples.at(series), value);
  }
  EXPECT_FALSE(p.samples.count("harvane_node_last_session_end_timestamp_seconds{node=\"9\"}"));
  // Each of the six totals, for two days and two kinds; its best day for two kinds.
  EXPECT_EQ(p.samples.size(), 6u * 4 + 4 + 6u * 2 + 2 + 2);
  EXPECT_EQ(std::set<std::string>(p.families.begin(), p.families.end()).size(), p.families.size());
  for (const std::string& f : p.families) EXPECT_EQ(f.find("_total"), std::string::npos) << f << " is a gauge";
}

TEST(MetricsText, TheEndOfASessionIsTheBoardsLocalTime) {
  testing::setTimeZone("CET-1");
  stats::RingContents ring;
  ring.newestOfNode[2] = testing::sessionRecord({{"node", 2}, {"endDate", 262212}, {"endTime", 185}});
  const Parsed p = parse(metricsText(record::StatsBlock{}, ring));
  EXPECT_EQ(p.samples.at("harvane_node_last_session_end_timestamp_seconds{node=\"2\"}"), std::to_string(kNow - 154 - 3600));
  testing::setTimeZone("UTC0");
}

// A node whose newest session ended on a day that the calendar does not
// have is left out, not shown as the day that mktime carries it into.
TEST(MetricsText, ANodeWhoseSessionEndedOnNoDayIsLeftOut) {
  testing::setTimeZone("UTC0");
  const struct {
    std::int64_t endDate;  // YY DD MM
    bool shown;
  } cases[] = {
      {263102, false},  // February 31
      {252902, false},  // February 29 of a common year
      {263104, false},  // April 31
      {260113, false},  // month 13
      {242902, true},   // February 29 of a leap year
      {263112, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endDate);
    stats::RingContents ring;
    ring.newestOfNode[3] = testing::sessionRecord({{"node", 3}, {"endDate", c.endDate}, {"endTime", 600}});
    const Parsed p = parse(metricsText(record::StatsBlock{}, ring));
    EXPECT_EQ(p.samples.count("harvane_node_last_session_end_timestamp_seconds{node=\"3\"}"), c.shown ? 1u : 0u);
  }
}

// A logged date's two-digit year is one year in every output: the
// sessions of harvane-stats --json and the metrics' end of a session.
TEST(TwoDigitYears, AreTheSameYearInTheJsonAndInTheMetrics) {
  testing::setTimeZone("UTC0");
  const struct {
    int yy, year;
  } cases[] = {{79, 2079}, {80, 1980}, {99, 1999}, {0, 2000}, {26, 2026}, {50, 2050}, {77, 2077}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yy);
    // 06-15-YY (10:00), as the host logs it.
    const record::SessionRecord r = testing::sessionRecord(
        {{"node", 4}, {"startDate", c.yy * 10000 + 1506}, {"startTime", 600}, {"endDate", c.yy * 10000 + 1506}, {"endTime", 600}});
    Session s;
    s.record = r;
    char iso[32];
    std::snprintf(iso, sizeof iso, "%04d-06-15T10:00:00", c.year);
    EXPECT_EQ(parts::sessionJson(s, parts::Source::Ring)["endedAt"], iso);
    stats::RingContents ring;
    ring.newestOfNode[4] = r;
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = 5;
    tm.tm_mday = 15;
    tm.tm_hour = 10;
    EXPECT_EQ(parse(metricsText(record::StatsBlock{}, ring)).samples.at(
                  "harvane_node_last_session_end_timestamp_seconds{node=\"4\"}"),
              std::to_string(testing::fromUtc(tm)));
  }
}

}  // namespace
}  // namespace harvane::views
