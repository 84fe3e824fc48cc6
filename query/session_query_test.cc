// The sessions a query takes and what it adds up: the window of dates in
// the board's local time, node and kind, periods of hours, days, ISO weeks
// and months, and callers ranked.
#include "query/session_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_file.h"
#include "query/calendar.h"
#include "testsupport/history.h"
#include "testsupport/records.h"

namespace harvane::query {
namespace {

using record::HistoryEntry;
using record::SessionRecord;

// Seconds of the local clock at "YYYY-MM-DD" and a time of day.
std::int64_t localAt(const char* date, int hour, int minute, int second = 0) {
  // The date must be one that parseIsoDate accepts, since its result is dereferenced unchecked.
  // "1970-01-02" at 1:00 gives 1 * 86400 + 3600 = 90000.
  return *parseIsoDate(date) * 86400 + hour * 3600 + minute * 60 + second;
}

// An entry of a session that the host logged as starting at that local
// time (to the minute), recorded `later` seconds after it in a zone
// `offset` seconds east.
HistoryEntry entryAt(std::int64_t local, std::int32_t offset, SessionRecord session, std::int64_t later = 0) {
  // Floored division keeps a time before 1970 on its own day: second -1 falls on day -1, where
  // truncation would give day 0.
  const CivilDate d = civilFromDays(floorDiv(local, 86400));
  // The host's date packs as year, day, month in two digits each, so 2026-12-22 becomes 262212.
  session.startDate = static_cast<std::int32_t>(d.year % 100 * 10000 + d.day * 100 + d.month);
  // Seconds are lost here: 23:59:59 is stored as minute 1439, the same as 23:59:00.
  session.startTime = static_cast<std::int32_t>(floorMod(local, 86400) / 60);
  // Subtracting the offset turns local time into the UTC that the stamp holds, while the session
  // keeps the local start. The two can therefore fall on different days.
  return {{static_cast<std::uint32_t>(local + later - offset), offset}, session};
}

std::string historyOf(const std::vector<HistoryEntry>& entries) { return testing::historyFileOf(entries); }

SessionRecord session(std::int16_t node, std::int16_t kind) { return testing::sessionRecord({{"node", node}, {"kind", kind}}); }

// Runs the filter over a history held in memory and returns the numbers of the entries let
// through. They count every entry of the file, so those filtered out leave gaps: node 2 below
// gives 1 and 3.
std::vector<std::int64_t> matchingEntries(const std::string& bytes, const Filter& filter) {
  platform::MemoryFileSystem fs;
  fs.put("history.dat", bytes);
  auto file = fs.openShared("history.dat");
  std::vector<std::int64_t> seen;
  forEachHistorySession(*file, filter, [&](const Session& s) { seen.push_back(s.index); });
  return seen;
}

TEST(HistoryFilter, WindowNodeAndKind) {
  // The numbers expected below are positions in this list, so an entry added anywhere but at the
  // end shifts them. Most starts lie in the first or last minute of a day, where a window wrong by
  // one minute or one zone offset would show.
  const std::string history = historyOf({
      entryAt(localAt("2026-12-21", 23, 59, 59), 3600, session(1, 1)),
      entryAt(localAt("2026-12-22", 0, 0), 3600, session(2, 2)),
      // Recorded on the 22nd in UTC, on the 23rd on the board's clock.
      entryAt(localAt("2026-12-23", 0, 30), 3600, session(1, 1)),
      entryAt(localAt("2026-12-23", 23, 59, 59), -18000, session(2, 3)),
      // A kind no run writes counts with the mail, as callerlog.dat counts it.
      entryAt(localAt("2026-12-24", 0, 0), 0, session(3, 7)),
      // Logged at 23:50 of the 23rd and recorded half an hour later, on the 24th.
      entryAt(localAt("2026-12-23", 23, 50), 3600, session(3, 1), 1800),
  });
  const auto day = [](const char* d) { return parseIsoDate(d); };
  // Filters are initialised by position: since, until, node, kind. An empty {} leaves that
  // condition unset, so {{}, {}, 2, KindFilter::Any} asks for node 2 alone.
  const struct {
    const char* what;
    Filter filter;
    std::vector<std::int64_t> entries;
  } cases[] = {
      {"everything", {}, {0, 1, 2, 3, 4, 5}},
      {"since a day: from its first minute", {day("2026-12-22"), {}, {}, KindFilter::Any}, {1, 2, 3, 4, 5}},
      {"until a day: to its last minute, by local time", {{}, day("2026-12-22"), {}, KindFilter::Any}, {0, 1}},
      {"one day", {day("2026-12-23"), day("2026-12-23"), {}, KindFilter::Any}, {2, 3, 5}},
      {"by the day it started, not the day recorded", {day("2026-12-24"), {}, {}, KindFilter::Any}, {4}},
      {"since after until: an empty window", {day("2026-12-22"), day("2026-12-21"), {}, KindFilter::Any}, {}},
      {"after the last entry", {day("2026-12-25"), {}, {}, KindFilter::Any}, {}},
      {"node", {{}, {}, 2, KindFilter::Any}, {1, 3}},
      {"callers", {{}, {}, {}, KindFilter::Caller}, {0, 2, 5}},
      {"mail", {{}, {}, {}, KindFilter::Mail}, {1, 3, 4}},
      {"node and kind with nothing in common", {{}, {}, 1, KindFilter::Mail}, {}},
      {"window and kind", {day("2026-12-23"), {}, {}, KindFilter::Mail}, {3, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(matchingEntries(history, c.filter), c.entries) << c.what;
}

TEST(HistoryFilter, TornTailIsNoEntry) {
  std::string history = historyOf({entryAt(localAt("2026-12-22", 10, 0), 3600, session(1, 1)),
                                   entryAt(localAt("2026-12-22", 11, 0), 3600, session(2, 1))});
  // Two entries make 16 + 2 * 144 = 304 bytes. With the last byte gone, the second has only 143
  // and must not be visited.
  EXPECT_EQ(matchingEntries(history.substr(0, history.size() - 1), {}), std::vector<std::int64_t>{0});
  // Here the tail is 143 bytes of junk, one short of an entry, and the two whole entries before it
  // must still be read.
  EXPECT_EQ(matchingEntries(history + std::string(record::kHistoryEntrySize - 1, '\x7f'), {}), (std::vector<std::int64_t>{0, 1}));
}

TEST(RingTime, HostDatesReadAsMonthDayYear) {
  // Dates read as year, day, month: 262212 is day 22 of month 12 in year 26. The pairs 800101 and
  // 790101 pin the turn of the century, as 80 means 1980 but 79 means 2079. Minutes run from 0 to
  // 1439.
  const struct {
    std::int32_t date, minutes;
    std::optional<std::int64_t> local;
  } cases[] = {
      {262212, 600, localAt("2026-12-22", 10, 0)},
      {263112, 1439, localAt("2026-12-31", 23, 59)},
      {993112, 0, localAt("1999-12-31", 0, 0)},
      {800101, 0, localAt("1980-01-01", 0, 0)},
      {790101, 0, localAt("2079-01-01", 0, 0)},
      {242902, 60, localAt("2024-02-29", 1, 0)},
      {262902, 60, std::nullopt},  // no February 29 in 2026
      {260013, 0, std::nullopt},   // month 13
      {260001, 0, std::nullopt},   // day 0
      {262212, 1440, std::nullopt},
      {262212, -1, std::nullopt},
      {-262212, 0, std::nullopt},
      {1002212, 0, std::nullopt},  // three digits of year
      {0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    // Start and end get the same values, so one table holds hostStart and hostEnd to the same
    // rules.
    const SessionRecord r = testing::sessionRecord({{"startDate", c.date}, {"startTime", c.minutes},
                                                    {"endDate", c.date}, {"endTime", c.minutes}});
    EXPECT_EQ(hostStart(r), c.local) << c.date << " " << c.minutes;
    EXPECT_EQ(hostEnd(r), c.local) << c.date << " " << c.minutes;
  }
}

// A generator of sessions at the given local times, as the sources give them.
struct Sessions {
  std::vector<Session> all;
  // The local time is set directly instead of being derived from the record by hostStart. A test
  // can thus give a session no time at all, or one before 1970.
  void add(std::optional<std::int64_t> local, SessionRecord r) {
    Session s;
    s.record = r;
    s.local = local;
    s.index = static_cast<std::int64_t>(all.size());
    all.push_back(s);
  }
  // The function returned points back at this object, which must outlive it. It can be run
  // repeatedly, and each run visits the sessions in the order they were added.
  std::function<void(const SessionVisit&)> source() const {
    return [this](const SessionVisit& visit) {
      for (const auto& s : all) visit(s);
    };
  }
};

// Flattens a table to period names and session counts. Element 0 of the totals is the number of
// sessions, and callers and mail are summed. The map iterates by ascending key, so the rows come
// out in time order.
std::vector<std::pair<std::string, std::int64_t>> sessionsByName(const PeriodTable& t) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (const auto& [key, row] : t.rows) {
    out.push_back({periodName(t.by, key), row.callers.values[0] + row.mail.values[0]});
  }
  return out;
}

TEST(Periods, HoursWeeksAndMonths) {
  using Rows = std::vector<std::pair<std::string, std::int64_t>>;
  {
    Sessions s;
    // The last time, -1, is 23:59:59 on the day before 1970 began. It joins 23:59:59 and 23:00 to
    // make the three sessions of hour 23; a truncated remainder would not land there.
    for (std::int64_t local : {localAt("2026-12-22", 0, 10), localAt("2026-12-22", 23, 59, 59),
                               localAt("2026-12-23", 23, 0), localAt("2026-12-24", 8, 30), std::int64_t{-1}}) {
      s.add(local, session(1, 1));
    }
    const PeriodTable t = byPeriod(Period::Hour, s.source());
    ASSERT_EQ(t.rows.size(), 24u) << "every hour of day, with sessions or not";
    Rows expected;
    for (int h = 0; h < 24; ++h) {
      expected.push_back({(h < 10 ? "0" : "") + std::to_string(h), h == 0 ? 1 : h == 8 ? 1 : h == 23 ? 3 : 0});
    }
    EXPECT_EQ(sessionsByName(t), expected) << "an hour before 1970 is 23";
  }
  {
    Sessions s;
    // ISO weeks begin on Monday and may belong to another year than their days. 2027-01-03 is the
    // Sunday of the week begun on 2026-12-28, hence 2026-W53, while 2025-12-31 already lies in
    // 2026-W01.
    for (const char* date : {"2026-12-28", "2027-01-03", "2027-01-04", "2025-12-31", "2027-01-03"}) {
      s.add(localAt(date, 12, 0), session(1, 1));
    }
    const PeriodTable t = byPeriod(Period::Week, s.source());
    EXPECT_EQ(sessionsByName(t), (Rows{{"2026-W01", 1}, {"2026-W53", 3}, {"2027-W01", 1}}));
    EXPECT_EQ(isoDate(periodStart(Period::Week, t.rows.rbegin()->first)), "2027-01-04");
  }
  {
    Sessions s;
    s.add(localAt("2026-01-31", 23, 59, 59), session(1, 1));
    s.add(localAt("2026-02-01", 0, 0), session(1, 2));
    s.add(localAt("2026-02-28", 12, 0), session(1, 1));
    s.add(localAt("2025-12-01", 12, 0), session(1, 1));
    // A session without a local time gets no row and is only counted in undated.
    s.add(std::nullopt, session(1, 1));
    const PeriodTable t = byPeriod(Period::Month, s.source());
    // February's 2 is one caller and one mail session. Keys are year * 12 + month - 1, so December
    // 2025 (24311) comes directly before January 2026 (24312).
    EXPECT_EQ(sessionsByName(t), (Rows{{"2025-12", 1}, {"2026-01", 1}, {"2026-02", 2}}));
    EXPECT_EQ(t.undated, 1u);
    EXPECT_EQ(isoDate(periodStart(Period::Month, t.rows.rbegin()->first)), "2026-02-01");
  }
}

TEST(Periods, CallersAndMailAddUpApart) {
  Sessions s;
  s.add(localAt("2026-12-22", 9, 0),
        testing::sessionRecord({{"kind", 1}, {"newUser", 1}, {"messagesLeft", 2}, {"uploads", 1}, {"uploadBytes", 1000},
                                {"downloads", 3}, {"downloadBytes", 300000}, {"chatUsed", 1}}));
  s.add(localAt("2026-12-22", 10, 0),
        testing::sessionRecord({{"kind", 1}, {"newUser", 0}, {"messagesLeft", 1}, {"downloads", 1},
                                {"downloadBytes", 2147483647}, {"chatUsed", 2}}));
  s.add(localAt("2026-12-22", 11, 0),
        testing::sessionRecord({{"kind", 3}, {"uploads", 4}, {"uploadBytes", 40000}, {"downloads", 2},
                                {"downloadBytes", 7}}));
  s.add(localAt("2026-12-23", 0, 0), testing::sessionRecord({{"kind", 2}, {"downloads", 5}}));
  const PeriodTable t = byPeriod(Period::Day, s.source());
  ASSERT_EQ(t.rows.size(), 2u);
  const KindTotals& first = t.rows.begin()->second;
  // sessions, new users, messages, uploads, upload bytes, downloads, download bytes, chat
  using Values = std::array<std::int64_t, kTotalCount>;
  // Download bytes are 300000 + 2147483647 = 2147783647. The last value counts sessions that used
  // chat and does not sum the field: chatUsed of 1 and 2 gives 2, not 3.
  EXPECT_EQ(first.callers.values, (Values{2, 1, 3, 1, 1000, 4, 2147783647, 2})) << "bytes beyond 32 bits add up";
  EXPECT_EQ(first.mail.values, (Values{1, 0, 0, 4, 40000, 2, 7, 0}));
  EXPECT_EQ(t.rows.rbegin()->second.mail.values, (Values{1, 0, 0, 0, 0, 5, 0, 0}));
  // A day with only mail still has a callers side, left at zero.
  EXPECT_EQ(t.rows.rbegin()->second.callers.values, Values{});
}

TEST(TopCallers, RankedWithTiesByName) {
  Sessions s;
  auto caller = [&](const char* name, std::int16_t uploads, std::int16_t messages, std::int16_t kind = 1) {
    // Every session gets time 0, as ranking takes no account of when it was. Each also carries one
    // download of 10 bytes, so downloads always equal calls.
    s.add(0, testing::sessionRecord({{"kind", kind}, {"userName", name}, {"uploads", uploads},
                                     {"messagesLeft", messages}, {"downloads", 1}, {"downloadBytes", 10}}));
  };
  for (int i = 0; i < 3; ++i) caller("BETTY", 2, 0);
  for (int i = 0; i < 3; ++i) caller("ALAN", 0, 1);
  caller("CARL", 0, 9);
  // The literal is split because D and A are hex digits, which the \x escape would otherwise
  // swallow.
  caller("\x8E" "DA", 0, 0);  // a byte above ASCII sorts behind it
  caller("ada", 0, 0);
  for (int i = 0; i < 5; ++i) caller("HUB", 9, 9, 2);  // mail is never ranked
  const auto names = [&](Rank rank, std::size_t top) {
    std::vector<std::string> out;
    for (const auto& r : topCallers(rank, top, s.source())) out.push_back(r.userName + ":" + std::to_string(r.value(rank)));
    return out;
  };
  using Names = std::vector<std::string>;
  // BETTY was added first, yet ALAN leads the tie at three calls: the name decides, not the order
  // of arrival.
  EXPECT_EQ(names(Rank::Calls, 2), (Names{"ALAN:3", "BETTY:3"}));
  // Asking for more than there are returns all five callers. Byte order puts capitals before small
  // letters, so CARL precedes ada.
  EXPECT_EQ(names(Rank::Calls, 10), (Names{"ALAN:3", "BETTY:3", "CARL:1", "ada:1", "\x8E" "DA:1"}));
  // BETTY has 3 * 2 = 6. The other four tie at 0, and the lowest name takes the second place.
  EXPECT_EQ(names(Rank::Uploads, 2), (Names{"BETTY:6", "ALAN:0"}));
  EXPECT_EQ(names(Rank::Messages, 1), (Names{"CARL:9"}));
  EXPECT_EQ(names(Rank::Downloads, 3), (Names{"ALAN:3", "BETTY:3", "CARL:1"}));
  const auto all = topCallers(Rank::Calls, 1, s.source());
  ASSERT_EQ(all.size(), 1u);
  // ALAN's other sums are filled in although the ranking was by calls: 3 * 10 bytes and 3 * 1
  // messages.
  EXPECT_EQ(all[0].downloadBytes, 30);
  EXPECT_EQ(all[0].messages, 3);
}

}  // namespace
}  // namespace harvane::query
