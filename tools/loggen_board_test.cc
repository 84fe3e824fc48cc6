// harvane-loggen's board mode, played through the real harvane: what the
// caller logs hold is what the runs recorded, in the ring and the history,
// in the order the sessions ended, each at its own time, and the days'
// totals are those of the sessions played.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "query/calendar.h"
#include "query/session_query.h"
#include "record/history_entry.h"
#include "testsupport/history.h"
#include "testsupport/program.h"
#include "testsupport/ring.h"

namespace harvane::tools {
namespace {

using testing::TempDir;

// A zone with summer time, whose change falls in the days played: no
// session is logged in the hour the clock skips.
#ifdef _WIN32
const std::string kZone = "TZ=CET-1";
#else
const std::string kZone = "TZ=CET-1CEST,M3.5.0,M10.5.0/3";
#endif

// A session as the caller logs hold it, read from its records here rather
// than by the parsers the runs share.
struct Logged {
  int node = 0;
  bool mail = false;
  std::string name;
  std::int64_t start = 0;  // the board's local seconds, on the minute
  std::int64_t end = 0;
  bool operator==(const Logged&) const = default;
  auto key() const { return std::tie(node, start, end, name, mail); }
  bool operator<(const Logged& o) const { return key() < o.key(); }
};

std::int64_t loggedTime(const std::string& text) {
  const auto n = [&](std::size_t at) { return std::stoi(text.substr(at, 2)); };
  return query::daysFromCivil(2000 + n(6), n(0), n(3)) * 86400 + n(10) * 3600 + n(13) * 60;
}

// The caller log's records, as the host writes them: 64 bytes, 62 of text.
constexpr std::size_t kRecordSize = 64;
constexpr std::size_t kTextLength = 62;

// Every session of a node's log: the record behind each separator, up to
// the last record in front of the next one.
std::vector<Logged> sessionsOf(const std::string& log, int node) {
  std::vector<std::string> texts;
  for (std::size_t at = 0; at + kRecordSize <= log.size(); at += kRecordSize) {
    texts.push_back(log.substr(at, kTextLength));
  }
  std::vector<Logged> out;
  const std::string separator(kTextLength, '*');
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] != separator || i + 1 >= texts.size()) continue;
    std::size_t last = i + 1;
    while (last + 1 < texts.size() && texts[last + 1] != separator) ++last;
    Logged s;
    s.node = node;
    const std::string& login = texts[i + 1];
    s.mail = login.compare(17, 9, "Beginning") == 0;
    if (!s.mail) {
      const std::size_t from = login.find(") ", 17) + 2;
      s.name = login.substr(from, login.find(" (", from) - from);
    }
    s.start = loggedTime(login);
    s.end = loggedTime(texts[last]);
    out.push_back(s);
  }
  return out;
}

Logged fromRecord(const record::SessionRecord& r) {
  Logged s;
  s.node = r.node;
  s.mail = !r.isCaller();
  if (!s.mail) s.name = std::string(record::textOf(r.userName));
  s.start = query::hostStart(r).value_or(-1);
  // endDate is YYMMDD read as the host's MM-DD-YY: as the start's.
  record::SessionRecord asStart = r;
  asStart.startDate = r.endDate;
  asStart.startTime = r.endTime;
  s.end = query::hostStart(asStart).value_or(-1);
  return s;
}

struct Played {
  testing::ProgramResult result;
  std::vector<Logged> logged;  // every node's, node by node
};

// A copy of the sample board that keeps a history and makes no display.
void sampleBoard(const TempDir& dir) {
  dir.copyFrom(HARVANE_EXAMPLE_DIR);
  dir.write("harvane.toml", "[history]\nfile = \"history.dat\"\n");
}

Played play(const TempDir& dir, std::vector<std::string> args, int nodes) {
  args.insert(args.begin(), {"--board", dir.path(), "--harvane", HARVANE_BINARY});
  testing::RunOptions options;
  options.args = args;
  Played p;
  p.result = testing::runProgram(HARVANE_LOGGEN_BINARY, dir.path(), {kZone}, options);
  for (int node = 1; node <= nodes; ++node) {
    const auto s = sessionsOf(testing::readWholeFile(dir / ("CALLER" + std::to_string(node))), node);
    p.logged.insert(p.logged.end(), s.begin(), s.end());
  }
  return p;
}

nlohmann::json statsJson(const TempDir& dir, const std::vector<std::string>& args) {
  testing::RunOptions options;
  options.args = args;
  options.args.push_back("--json");
  const auto r = testing::runProgram(HARVANE_STATS_BINARY, dir.path(), {kZone}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  return nlohmann::json::parse(r.out);
}

TEST(BoardMode, EverySessionPlayedIsRecordedInTheOrderTheyEndedOnItsDay) {
  TempDir dir;
  sampleBoard(dir);
  // Over the night the clocks go forward.
  const std::vector<std::string> args = {"--nodes", "2", "--date", "2026-03-28", "--days", "3", "--calls", "14",
                                         "--seed", "10"};
  const Played p = play(dir, args, 2);
  ASSERT_EQ(p.result.status, 0) << p.result.out << p.result.err;
  const std::size_t n = p.logged.size();
  EXPECT_EQ(p.result.out.rfind("Played " + std::to_string(n) + " sessions (", 0), 0u) << p.result.out;
  EXPECT_NE(p.result.out.find(" on 2 nodes from 2026-03-28 to 2026-03-30 in "), std::string::npos) << p.result.out;
  ASSERT_GE(n, 20u);
  std::map<int, std::size_t> perNode;
  for (const Logged& s : p.logged) {
    ++perNode[s.node];
    EXPECT_TRUE(!s.mail || s.node == 1) << "mail on node " << s.node;
    EXPECT_LE(s.start, s.end);
#ifndef _WIN32
    // Nothing in the hour the clock skipped.
    const std::int64_t skipped = query::daysFromCivil(2026, 3, 29) * 86400 + 2 * 3600;
    EXPECT_FALSE(s.start >= skipped && s.start < skipped + 3600) << s.name;
    EXPECT_FALSE(s.end >= skipped && s.end < skipped + 3600) << s.name;
#endif
  }
  EXPECT_EQ(perNode.size(), 2u);

  // The history: every session once, in the order the sessions ended,
  // each stamped by its run within the minute behind its log-off.
  const std::vector<record::HistoryEntry> history = testing::historyEntries(testing::readWholeFile(dir / "history.dat"));
  ASSERT_EQ(history.size(), n);
  std::vector<Logged> recorded;
  for (std::size_t i = 0; i < history.size(); ++i) {
    const record::HistoryEntry& e = history[i];
    const Logged s = fromRecord(e.session);
    recorded.push_back(s);
    const std::int64_t at = static_cast<std::int64_t>(e.stamp.recordedAt) + e.stamp.utcOffset;
    EXPECT_GE(at, s.end) << "entry " << i;
    EXPECT_LT(at, s.end + 60) << "entry " << i;
    if (i > 0) {
      EXPECT_LE(history[i - 1].stamp.recordedAt, e.stamp.recordedAt) << "entry " << i;
    }
  }
  // Each node's sessions in its log's order, and all of them.
  for (int node = 1; node <= 2; ++node) {
    std::vector<Logged> a, b;
    std::copy_if(p.logged.begin(), p.logged.end(), std::back_inserter(a), [&](const Logged& s) { return s.node == node; });
    std::copy_if(recorded.begin(), recorded.end(), std::back_inserter(b), [&](const Logged& s) { return s.node == node; });
    EXPECT_EQ(a, b) << "node " << node;
  }
  // The ring holds them too, the newest first.
  const auto ring = testing::shownSessions(testing::readWholeFile(dir / "callerlog.dat"));
  ASSERT_EQ(ring.size(), n);
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(fromRecord(ring[i]), recorded[n - 1 - i]) << "slot " << i;

  // The days of the history are those the sessions started on.
  std::map<std::string, int> started;
  for (const Logged& s : p.logged) ++started[query::isoDate(query::floorDiv(s.start, 86400))];
  std::map<std::string, int> byDay;
  const nlohmann::json days = statsJson(dir, {"--history", "history.dat", "--by", "day"});
  for (const auto& period : days["periods"]) {
    byDay[period["period"]] = period["callers"]["sessions"].get<int>() + period["mail"]["sessions"].get<int>();
  }
  EXPECT_EQ(byDay, started);
  EXPECT_EQ(started.size(), 3u);
  // callerlog.dat's today is the last day played, as its runs' clock had
  // it, with the callers who logged off that day.
  int endedLastDay = 0;
  for (const Logged& s : p.logged) endedLastDay += !s.mail && query::floorDiv(s.end, 86400) == query::daysFromCivil(2026, 3, 30);
  const nlohmann::json totals = statsJson(dir, {});
  EXPECT_EQ(totals["callers"]["today"]["date"], "2026-03-30");
  EXPECT_EQ(totals["callers"]["today"]["calls"], endedLastDay);

  // The same options play the same board, byte for byte, whenever played.
  TempDir again;
  sampleBoard(again);
  ASSERT_EQ(play(again, args, 2).result.status, 0);
  for (const std::string file : {"CALLER1", "CALLER2", "history.dat", "callerlog.dat"}) {
    EXPECT_EQ(testing::readWholeFile(again / file), testing::readWholeFile(dir / file)) << file;
  }
}

// What stops a play, and where it stops.
TEST(BoardMode, StopsAtTheFirstRunThatFailsAndNeverPlaysOverARecordedBoard) {
  struct Case {
    const char* what;
    void (*setUp)(const TempDir&);
    std::vector<std::string> args;
    std::string says;
    std::size_t sessionsLeft;  // in the caller logs afterwards
  } cases[] = {
      {"a run that ends with status 4",
       [](const TempDir& dir) { dir.write("harvane.toml", "[history]\nfile = \"history.dat\"\n[nonsense]\n"); },
       {},
       "exited with status 4 after session 1 (node ",
       1},
      {"a board with sessions recorded",
       [](const TempDir& dir) { dir.write("callerlog.dat", "x"); },
       {},
       " holds callerlog.dat: board mode plays a new board",
       8},
      {"no board configuration", [](const TempDir&) {}, {"--config", "nothere.cfg"}, "nothere.cfg", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    sampleBoard(dir);
    c.setUp(dir);
    std::vector<std::string> args = {"--nodes", "2", "--days", "2", "--calls", "5"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Played p = play(dir, args, 2);
    EXPECT_EQ(p.result.status, 1);
    EXPECT_EQ(p.result.out, "");
    EXPECT_NE(p.result.err.find("harvane-loggen: "), std::string::npos) << p.result.err;
    EXPECT_NE(p.result.err.find(c.says), std::string::npos) << p.result.err;
    // The sample board's logs hold eight sessions between them.
    EXPECT_EQ(p.logged.size(), c.sessionsLeft);
  }
}

}  // namespace
}  // namespace harvane::tools
