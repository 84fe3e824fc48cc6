// harvane-stats on small histories and rings: the sessions of a window,
// totals by period and callers ranked, in text, JSON and CSV; the usage
// errors of the query options; torn and foreign histories.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include <iterator>
#include <set>
#include <sstream>

#include "platform/memory_file.h"
#include "stats/update.h"
#include "testsupport/capture.h"
#include "testsupport/csv.h"
#include "testsupport/history.h"
#include "testsupport/program.h"
#include "testsupport/records.h"
#include "testsupport/stats_file.h"
#include "tools/stats_cli.h"
#include "query/calendar.h"

namespace harvane::tools {
namespace {

using record::HistoryEntry;
using record::SessionRecord;

// Turns a time on the board's clock into UTC seconds; `offset` is seconds east of UTC. 2027-01-01
// 00:30 with 3600 is 23:30 UTC on 31 December, and midnight with -18000 is 05:00 UTC of the same
// day. The date must be a valid one, as the parsed result is used unchecked.
std::uint32_t utcAt(const char* date, int hour, int minute, std::int32_t offset) {
  return static_cast<std::uint32_t>(*query::parseIsoDate(date) * 86400 + hour * 3600 + minute * 60 - offset);
}

// `hostDate` is written year, day, month: 263112 is 31 December 2026 and 270401 is 4 January 2027.
// `start` counts minutes from midnight, so 550 is 09:10. The call ends 30 minutes later on the
// same date, so a start has to leave that much of the day.
SessionRecord caller(std::int16_t node, const char* name, std::int32_t hostDate, std::int32_t start) {
  return testing::sessionRecord({{"node", node}, {"kind", 1}, {"userName", name}, {"location", "OSLO, NORWAY"},
                                 {"connectRate", 28800}, {"startDate", hostDate}, {"startTime", start},
                                 {"endDate", hostDate}, {"endTime", start + 30}, {"downloads", 2},
                                 {"downloadBytes", 5000}, {"messagesLeft", 1}});
}

// A session of kind 3, which the reports call a mail run. It lasts five minutes and has uploads
// but no downloads, so its figures cannot be mistaken for a caller's in the totals.
SessionRecord mail(std::int16_t node, std::int32_t hostDate, std::int32_t start) {
  return testing::sessionRecord({{"node", node}, {"kind", 3}, {"userName", "THE NORTHERN HUB"},
                                 {"startDate", hostDate}, {"startTime", start}, {"endDate", hostDate},
                                 {"endTime", start + 5}, {"uploads", 1}, {"uploadBytes", 700}});
}

// Four sessions over a year's end, on a board one hour east of UTC.
std::vector<HistoryEntry> fourSessions() {
  // The one session of the four with the new-user and chat flags set, so a 1 in those columns can
  // come from no other.
  SessionRecord marta = caller(2, "MARTA KOWALSKA", 263112, 1400);
  marta.newUser = 1;
  marta.chatUsed = 1;
  return {
      {{utcAt("2026-12-31", 9, 40, 3600), 3600}, caller(1, "ANNA LEE", 263112, 550)},
      {{utcAt("2026-12-31", 12, 10, 3600), 3600}, mail(1, 263112, 720)},
      // Logged at 23:20 of the 31st, recorded at 00:30 of the new year on
      // the board's clock (23:30 UTC on the 31st): a session of the 31st.
      {{utcAt("2027-01-01", 0, 30, 3600), 3600}, marta},
      {{utcAt("2027-01-04", 8, 0, 3600), 3600}, caller(1, "ANNA LEE", 270401, 450)},
  };
}

std::string historyOf(const std::vector<HistoryEntry>& entries) { return testing::historyFileOf(entries); }

struct Result {
  int status;
  std::string out;
  std::string err;
};

// Each call builds a fresh file system from `files`, so nothing one command does can reach the
// next. The wait is zero in place of the default ten seconds, and neither a board configuration
// nor a time is passed.
Result run(const std::vector<std::string>& args, const std::map<std::string, std::string>& files) {
  platform::MemoryFileSystem fs;
  for (const auto& [path, bytes] : files) fs.put(path, bytes);
  testing::Capture out, err;
  int status = statsMain(args, fs, out.file(), err.file(), std::chrono::milliseconds(0));
  return {status, out.text(), err.text()};
}

// Puts --history h.dat before the test's own options; `bytes` becomes that file's content, the
// four sessions unless a test brings its own.
Result runHistory(std::vector<std::string> args, const std::string& bytes = historyOf(fourSessions())) {
  args.insert(args.begin(), {"--history", "h.dat"});
  return run(args, {{"h.dat", bytes}});
}

// The window goes by the day a session started. Marta's call was recorded on 1 January but began
// at 23:20 on the 31st, so it is inside, and three of the four entries match. The callers' row
// adds her call to Anna's first: 2 + 2 downloads and 5000 + 5000 bytes.
TEST(StatsHistory, TextListsTheWindowInTheOrderRecorded) {
  Result r = runHistory({"--since", "2026-12-31", "--until=2026-12-31"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "h.dat: 4 entries, 3 of them since 2026-12-31, until 2026-12-31\n"
            "\n"
            "Totals   sessions  new  msgs  up  up bytes  down  down bytes  chat\n"
            "Callers         2    1     2   0         0     4       10000     1\n"
            "Mail            1    0     0   1       700     0           0     0\n"
            "\n"
            "Last 3 sessions, newest first (flags: N new user, C chat)\n"
            "Node Kind     Start            Recorded         User              Rate Down Bytes Up Bytes Msgs NC Location\n"
            "   2 caller   2026-12-31 23:20 2027-01-01 00:30 MARTA KOWALSKA   28800    2  5000  0     0    1 NC OSLO, NORWAY\n"
            "   1 mail run 2026-12-31 12:00 2026-12-31 12:10 THE NORTHERN HUB     0    0     0  1   700    0 --\n"
            "   1 caller   2026-12-31 09:10 2026-12-31 09:40 ANNA LEE         28800    2  5000  0     0    1 -- OSLO, NORWAY\n");
  // The same window turned round: the first row under the headings is now Anna's call, the
  // earliest.
  Result reversed = runHistory({"--since", "2026-12-31", "--until=2026-12-31", "--reverse"});
  EXPECT_NE(reversed.out.find("Last 3 sessions, oldest first (flags: N new user, C chat)\n"
                              "Node Kind     Start            Recorded         User              Rate Down Bytes Up Bytes Msgs NC Location\n"
                              "   1 caller "),
            std::string::npos)
      << reversed.out;
  // The kind is filtered first and the list cut afterwards, so the first line still counts 3
  // callers while one is listed. Without a mail run in the list the Kind column shrinks to the
  // width of "caller".
  Result last = runHistory({"--last", "1", "--kind", "caller"});
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_NE(last.out.find("h.dat: 4 entries, 3 of them kind caller\n"), std::string::npos) << last.out;
  EXPECT_NE(last.out.find("Last 1 sessions"), std::string::npos);
  EXPECT_NE(last.out.find("   1 caller 2027-01-04 07:30 2027-01-04 08:00 ANNA LEE "), std::string::npos) << last.out;
  // The leading line break ties the search to a row that begins with "Mail", so the word elsewhere
  // in a line would not count.
  EXPECT_EQ(last.out.find("\nMail "), std::string::npos) << "no row for the kind left out: " << last.out;
  // A window that holds nothing is a valid answer with status 0, not an error.
  Result empty = runHistory({"--since", "2030-01-01"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out.find("Last"), std::string::npos) << "no sessions, no list: " << empty.out;
}

// Both commands must give the same session, which fixes the order of the steps: filter by node,
// then apply --last. Cut first, the list would hold just the newest session, node 1's of 4
// January, and the node filter would leave nothing.
TEST(StatsHistory, JsonForTheWeb) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--json", "--node", "2"}, std::vector<std::string>{"--json", "--last", "1", "--node=2"}}) {
    Result r = runHistory(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["schema"], 1);
    EXPECT_EQ(j["source"], "history");
    EXPECT_EQ(j["filter"]["node"], 2);
    EXPECT_TRUE(j["filter"]["since"].is_null());
    // `entries` counts the whole history, whereas sessionCount and the totals cover what the
    // filter let through.
    EXPECT_EQ(j["entries"], 4);
    EXPECT_EQ(j["sessionCount"], 1);
    EXPECT_EQ(j["totals"]["callers"]["sessions"], 1);
    EXPECT_EQ(j["totals"]["callers"]["newUsers"], 1);
    EXPECT_EQ(j["totals"]["mail"]["sessions"], 0);
    ASSERT_EQ(j["sessions"].size(), 1u);
    const auto& s = j["sessions"][0];
    // The entry's position in the file, counted from 0. Marta's is the third, and filtering does
    // not renumber it.
    EXPECT_EQ(s["entry"], 2);
    // The recorded time is shown on the board's clock with its offset, taken from the entry
    // itself; recordedAt is the same moment in UTC seconds.
    EXPECT_EQ(s["recorded"], "2027-01-01T00:30:00+01:00");
    EXPECT_EQ(s["recordedAt"], utcAt("2027-01-01", 0, 30, 3600));
    EXPECT_EQ(s["utcOffset"], 3600);
    // Start and end come from the host's own log as local times, so they carry no offset: 1400
    // minutes is 23:20, and 30 more make 23:50.
    EXPECT_EQ(s["startedAt"], "2026-12-31T23:20:00");
    EXPECT_EQ(s["endedAt"], "2026-12-31T23:50:00");
    EXPECT_EQ(s["isNewUser"], true);
    EXPECT_EQ(s["usedChat"], true);
    EXPECT_EQ(s["newUser"], 1) << "the code beside the boolean";
    EXPECT_EQ(s["kind"], 1);
    EXPECT_EQ(s["kindName"], "caller");
    EXPECT_EQ(s["userName"], "MARTA KOWALSKA");
    // A slot is a place in the ring; sessions from a history are identified by `entry` instead.
    EXPECT_FALSE(s.contains("slot"));
  }
  // An empty result keeps its shape: an empty array and a zero, so a reader needs no special case.
  Result none = runHistory({"--json", "--since", "2030-01-01"});
  ASSERT_EQ(none.status, 0);
  const auto j = nlohmann::json::parse(none.out);
  EXPECT_EQ(j["sessions"], nlohmann::json::array());
  EXPECT_EQ(j["sessionCount"], 0);
}

TEST(StatsHistory, CsvOneRowEach) {
  // A comma and quotes in the name make this row depend on correct quoting. The start date set
  // below reads as 29 February 2026, a day that does not exist.
  SessionRecord odd = caller(3, "SMITH, \"JJ\"", 262212, 600);
  odd.startDate = 262902;  // no such day: no startedAt in JSON, the number kept
  std::vector<HistoryEntry> entries = fourSessions();
  // Five hours west of UTC, to cover a negative offset in both the recorded time and the utcOffset
  // column.
  entries.push_back({{utcAt("2027-01-05", 0, 0, -18000), -18000}, odd});
  Result r = runHistory({"--csv"}, historyOf(entries));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = testing::parseCsv(r.out);
  // The heading and five entries.
  ASSERT_EQ(rows.size(), 6u);
  const std::vector<std::string> first = {"entry", "recorded", "recordedAt", "utcOffset", "node", "kind", "kindName"};
  EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 7), first);
  // A quoting mistake in the odd name would split it at its comma and give that row a field too
  // many.
  for (const auto& row : rows) EXPECT_EQ(row.size(), rows[0].size());
  // CSV from a history runs oldest first, so the entry added last is in the last row.
  EXPECT_EQ(rows[5][0], "4");
  EXPECT_EQ(rows[5][1], "2027-01-05T00:00:00-05:00");
  EXPECT_EQ(rows[5][3], "-18000");
  EXPECT_EQ(rows[5][7], "SMITH, \"JJ\"");
  Result json = runHistory({"--json", "--last", "1"}, historyOf(entries));
  EXPECT_TRUE(nlohmann::json::parse(json.out)["sessions"][0]["startedAt"].is_null());
  // --last picks the two newest entries but leaves them in recorded order: 3 comes before 4.
  Result last = runHistory({"--csv", "--last", "2"}, historyOf(entries));
  const auto two = testing::parseCsv(last.out);
  ASSERT_EQ(two.size(), 3u);
  EXPECT_EQ(two[1][0], "3");
  EXPECT_EQ(two[2][0], "4");
}

// The weeks are ISO weeks. 31 December 2026 is a Thursday in week 53, and 4 January 2027 is the
// Monday that opens week 1 of 2027. Both tables list the same weeks, so the mail table has a row
// of zeros for the week without a mail run.
TEST(StatsHistory, ByPeriodInEveryForm) {
  Result text = runHistory({"--by", "week"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out,
            "h.dat: sessions by week, 2 weeks\n"
            "\n"
            "Callers   sessions  new  msgs  up  up bytes  down  down bytes  chat\n"
            "2026-W53         2    1     2   0         0     4       10000     1\n"
            "2027-W01         1    0     1   0         0     2        5000     0\n"
            "\n"
            "Mail      sessions  new  msgs  up  up bytes  down  down bytes  chat\n"
            "2026-W53         1    0     0   1       700     0           0     0\n"
            "2027-W01         0    0     0   0         0     0           0     0\n");
  // 1 to 3 January had no sessions and get no period of their own, which leaves two days.
  Result json = runHistory({"--by=day", "--json", "--kind", "caller"});
  ASSERT_EQ(json.status, 0) << json.err;
  const auto j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["by"], "day");
  EXPECT_EQ(j["filter"]["kind"], "caller");
  ASSERT_EQ(j["periods"].size(), 2u);
  EXPECT_EQ(j["periods"][0]["period"], "2026-12-31");
  EXPECT_EQ(j["periods"][0]["callers"]["chat"], 1) << "the day it started, not the day it was recorded";
  EXPECT_EQ(j["periods"][1]["period"], "2027-01-04");
  EXPECT_EQ(j["periods"][1]["start"], "2027-01-04");
  EXPECT_EQ(j["periods"][0]["mail"]["sessions"], 0) << "--kind caller leaves the mail out";
  Result hours = runHistory({"--by", "hour", "--csv"});
  ASSERT_EQ(hours.status, 0) << hours.err;
  const auto rows = testing::parseCsv(hours.out);
  // By hour there is a row for all 24 hours, empty or not, below the heading; hour h is therefore
  // in row h + 1.
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0][0], "period");
  EXPECT_EQ(rows[0][1], "callerSessions");
  // Column 0 is the period, columns 1 to 8 are the callers' figures and 9 to 16 the same eight for
  // mail.
  EXPECT_EQ(rows[0][9], "mailSessions");
  EXPECT_EQ(rows[0][16], "mailChat");
  // By the start that the host logged, not the time recorded.
  EXPECT_EQ(rows[1][0], "00");
  EXPECT_EQ(rows[1][1], "0");   // recorded at 00:30
  EXPECT_EQ(rows[8][1], "1");   // 07:30
  EXPECT_EQ(rows[10][1], "1");  // 09:10
  EXPECT_EQ(rows[13][9], "1");  // 12:00, mail
  EXPECT_EQ(rows[24][1], "1");  // 23:20
  // Marta's call counts for December, when it started, which makes two callers there and one in
  // January.
  Result months = runHistory({"--by", "month", "--json"});
  const auto m = nlohmann::json::parse(months.out)["periods"];
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0]["period"], "2026-12");
  EXPECT_EQ(m[1]["period"], "2027-01");
  EXPECT_EQ(m[0]["callers"]["sessions"], 2);
  EXPECT_EQ(m[1]["callers"]["sessions"], 1);
}

// Calls are summed by name, so Anna's two sessions make one line with 4 downloads and 10000 bytes.
// The mail run has a user name too but is not ranked, so asking for five shows two.
TEST(StatsHistory, TopCallersInEveryForm) {
  Result text = runHistory({"--top", "5"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out,
            "h.dat: the top 5 callers by calls (ties in name order), 2 shown\n"
            "\n"
            "Rank  User            Calls  Up  Up bytes  Down  Down bytes  Msgs\n"
            "   1  ANNA LEE            2   0         0     4       10000     2\n"
            "   2  MARTA KOWALSKA      1   0         0     2        5000     1\n");
  // --since leaves Anna's December call out of the ranking as well, so her calls fall from 2 to 1.
  Result json = runHistory({"--top", "1", "--rank", "messages", "--json", "--since", "2027-01-01"});
  ASSERT_EQ(json.status, 0) << json.err;
  const auto j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["rank"], "messages");
  EXPECT_EQ(j["top"], 1);
  ASSERT_EQ(j["callers"].size(), 1u);
  EXPECT_EQ(j["callers"][0]["userName"], "ANNA LEE") << "a tie of one message each goes by name";
  EXPECT_EQ(j["callers"][0]["rank"], 1);
  EXPECT_EQ(j["callers"][0]["calls"], 1);
  // Neither caller uploaded anything. With the figures equal the names decide the order, and
  // callers with a zero are still listed.
  Result csv = runHistory({"--top", "3", "--rank=uploads", "--csv"});
  const auto rows = testing::parseCsv(csv.out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"rank", "userName", "calls", "uploads", "uploadBytes", "downloads",
                                               "downloadBytes", "messages"}));
  EXPECT_EQ(rows[1][1], "ANNA LEE");
  EXPECT_EQ(rows[2][1], "MARTA KOWALSKA");
}

// The history's listing and its ranking quote a name that a spreadsheet
// would take for a formula, as the ring's does.
TEST(StatsHistory, CsvMakesFormulaLikeNamesPlainText) {
  // Both names begin with a character that can start a spreadsheet formula. Each has one call, so
  // the ranking is a tie, and "=" sorts before "@": the names come in the same order in the
  // listing and in the ranking.
  const std::vector<HistoryEntry> entries = {
      {{utcAt("2026-12-31", 9, 40, 3600), 3600}, caller(1, "=1+1", 263112, 550)},
      {{utcAt("2026-12-31", 10, 40, 3600), 3600}, caller(2, "@SUM(1+1)", 263112, 610)},
  };
  // --csv puts an apostrophe before such a name; --csv-raw gives the stored text unchanged, for a
  // program that reads it back.
  const struct {
    std::vector<std::string> args;
    // The place of the name differs: the listing has seven columns before it, the ranking just the
    // rank. The heading is checked at the same index, so a moved column fails there first.
    std::size_t column;
    std::vector<std::string> names;
  } cases[] = {
      {{"--csv"}, 7, {"'=1+1", "'@SUM(1+1)"}},
      {{"--top", "5", "--csv"}, 1, {"'=1+1", "'@SUM(1+1)"}},
      {{"--csv-raw"}, 7, {"=1+1", "@SUM(1+1)"}},
      {{"--top", "5", "--csv-raw"}, 1, {"=1+1", "@SUM(1+1)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result r = runHistory(c.args, historyOf(entries));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = testing::parseCsv(r.out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][c.column], "userName");
    EXPECT_EQ(rows[1][c.column], c.names[0]);
    EXPECT_EQ(rows[2][c.column], c.names[1]);
  }
}

// The words of each line of a table: a figure wider than its column must
// not run into the one before it.
std::vector<std::size_t> wordsOfLines(const std::string& text, const std::vector<std::size_t>& rows) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<std::size_t> counts;
  for (std::size_t row : rows) {
    // A row past the end of the text counts as no words, so output that is too short fails the
    // comparison and is not read out of bounds.
    std::istringstream words(row < lines.size() ? lines[row] : "");
    // Words are split at white space, so two figures that touch count as one and the total comes
    // out too low.
    counts.push_back(static_cast<std::size_t>(
        std::distance(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>())));
  }
  return counts;
}

// Where each word of a line ends, the last `count` of them.
std::vector<std::size_t> lastWordEnds(const std::string& line, std::size_t count) {
  // An end is the index just behind a word's last character: "ab  cd" gives 2 and 6, and with a
  // count of 1 just 6.
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // The test for the line's end comes first, so the character after the last one is not looked
    // at.
    if (line[i] != ' ' && (i + 1 == line.size() || line[i + 1] == ' ')) ends.push_back(i + 1);
  }
  // Drops ends from the front; a line with fewer words than `count` keeps all it has.
  if (ends.size() > count) ends.erase(ends.begin(), ends.end() - static_cast<std::ptrdiff_t>(count));
  return ends;
}

// Every figure of the rows ends where a word of the heading above them does:
// the columns are as wide as their widest figure.
void expectFiguresUnderHeadings(const std::string& text, const std::vector<std::size_t>& rows, std::size_t figures) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GT(rows.front(), 0u);
  ASSERT_LT(rows.back(), lines.size());
  // 100 is more words than these headings have, so every end in the line is collected.
  const std::vector<std::size_t> heading = lastWordEnds(lines[rows.front() - 1], 100);
  for (std::size_t row : rows) {
    // Taking words from the right leaves out the label, rank and name, which are not aligned with
    // the ends of the headings.
    for (std::size_t end : lastWordEnds(lines[row], figures)) {
      EXPECT_NE(std::find(heading.begin(), heading.end(), end), heading.end())
          << "a figure out of its column in line " << row << ":\n" << text;
    }
  }
}

TEST(StatsHistory, TextColumnsStayApartForFiguresOfAnyWidth) {
  // The sums of a long history outgrow the columns; damaged entries hold
  // the most negative figures.
  SessionRecord busy = caller(1, "ANNA", 262212, 600);
  // The largest 16-bit value. Five such calls add up to 163835 for ANNA, a digit more than a
  // single session can show.
  busy.uploads = busy.downloads = busy.messagesLeft = 32767;
  SessionRecord damaged = caller(1, "BORIS", 262212, 600);
  damaged.uploads = damaged.downloads = damaged.messagesLeft = -32768;
  // The smallest 32-bit value, 11 characters with its sign. It is written as a subtraction because
  // 2147483648 by itself does not fit an int.
  damaged.uploadBytes = damaged.downloadBytes = -2147483647 - 1;
  // The same extremes as a mail session, so that the Mail row is stretched too.
  SessionRecord damagedMail = damaged;
  damagedMail.kind = 3;
  std::vector<HistoryEntry> entries;
  // All sessions share one day, so --by day gives a single row in each table. The names are single
  // words, which keeps the word counts below fixed.
  for (int i = 0; i < 5; ++i) entries.push_back({{utcAt("2026-12-22", 10, i, 0), 0}, busy});
  entries.push_back({{utcAt("2026-12-22", 11, 0, 0), 0}, damaged});
  entries.push_back({{utcAt("2026-12-22", 11, 1, 0), 0}, damagedMail});
  const std::string history = historyOf(entries);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::size_t> rows;  // the lines of figures
    std::size_t words;              // a label and the figures
  } cases[] = {
      {{"--last", "0"}, {3, 4}, 9},
      {{"--by", "day"}, {3, 6}, 9},
      {{"--top", "2"}, {3, 4}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    Result r = runHistory(c.args, history);
    ASSERT_EQ(r.status, 0) << r.err;
    // Nine words are a label and eight figures; the ranking's eight are rank, name and six
    // figures.
    EXPECT_EQ(wordsOfLines(r.out, c.rows), std::vector<std::size_t>(c.rows.size(), c.words)) << r.out;
    expectFiguresUnderHeadings(r.out, c.rows, c.args.front() == "--top" ? 6 : 8);
  }
}

TEST(StatsHistory, TornTailForeignAndMissingFiles) {
  const std::string whole = historyOf(fourSessions());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--json"}, std::vector<std::string>{"--by", "day"}}) {
    // 100 bytes are less than an entry's 144, as if a write had stopped partway. Just the standard
    // output has to match the clean run's, since the torn tail is mentioned on standard error.
    Result torn = runHistory(args, whole + std::string(100, '\x55'));
    Result clean = runHistory(args, whole);
    EXPECT_EQ(torn.status, 0) << torn.err;
    EXPECT_EQ(torn.out, clean.out) << "a torn last entry is no entry";
  }
  // An entry whose check fails (torn by a power cut in its middle) is
  // passed over, and the entries behind it are read.
  std::string damaged = whole;
  // Flips one bit at byte 40 of the second entry, the mail run, and leaves the length and all
  // other entries as they were.
  damaged[record::kHistoryFileHeaderSize + record::kHistoryEntrySize + 40] ^= 1;
  Result passed = runHistory({"--json"}, damaged);
  ASSERT_EQ(passed.status, 0) << passed.err;
  const auto j = nlohmann::json::parse(passed.out);
  EXPECT_EQ(j["sessionCount"], 3);
  EXPECT_EQ(j["totals"]["mail"]["sessions"], 0) << "the damaged entry was the mail run";
  // The third session left is the entry recorded last, which shows that reading went on behind the
  // damaged one.
  EXPECT_EQ(j["sessions"][2]["userName"], "ANNA LEE");
  std::string later = whole;
  // The version follows the eight characters of the file's mark, so byte 8 is its lowest byte.
  later[8] = 2;
  const struct {
    std::string bytes;
    // An empty message stands for success: the loop below derives the expected status, 0 or 1,
    // from it.
    std::string err;
  } cases[] = {
      {testing::bytesOf(record::StatsBlock{}) + std::string(132, '\0'),
       "harvane-stats: h.dat: not a Harvane history file\n"},
      {"Harv", ""},  // the start of a header: a history begun, with no entry
      {"Hist", "harvane-stats: h.dat: not a Harvane history file\n"},
      {later, "harvane-stats: h.dat: history version 2 with entries of " + std::to_string(record::kHistoryEntrySize) +
                  " bytes is not one this version of Harvane knows\n"},
  };
  for (const auto& c : cases) {
    for (const char* form : {"--csv", "--json"}) {
      Result r = runHistory({form, "--by", "day"}, c.bytes);
      EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << c.err;
      EXPECT_EQ(r.err, c.err);
      // A file that is refused must not leave the beginning of a document on standard output. An
      // accepted one without entries may print its empty form.
      if (!c.err.empty()) {
        EXPECT_EQ(r.out, "");
      }
    }
  }
  Result missing = run({"--history", "none.dat"}, {});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "harvane-stats: none.dat: open failed: No such file or directory\n");
}

// Every read of the history says on standard error what it passed over,
// and --check lists it; a creation's zeros are a history with no entry.
TEST(StatsHistory, WhatAReadPassesOverIsNamedAndCheckListsIt) {
  const std::string whole = historyOf(fourSessions());
  // The header takes 16 bytes and an entry 144, so the second entry starts at byte 160 and four
  // entries end at 592. Entries are found by position: 16 stray bytes put in at 160 shift all that
  // follow, so none of them passes its check, and 592 + 16 - 160 = 448 bytes are passed over.
  const std::uint64_t second = record::kHistoryFileHeaderSize + record::kHistoryEntrySize;
  std::string flipped = whole;
  flipped[second + 40] ^= 1;
  const struct {
    const char* what;
    std::string bytes;
    std::string passedOver;  // the note every query prints, without "harvane-stats: h.dat: "
    std::string check;       // what --check prints, without "h.dat: "
  } cases[] = {
      {"whole", whole, "", "no problems found"},
      {"a torn tail", whole + std::string(100, 'x'), "passed over the 100 bytes behind its last whole entry (at byte 592)",
       "a torn last entry at byte 592: 100 bytes behind the last whole entry, which the next run cuts away"},
      {"an entry within failing", flipped, "passed over 1 entry that fails its check (at byte 160)",
       "damaged at byte 160: 1 entry fails its check, passed over by every reader"},
      {"stray bytes after the first entry", std::string(whole).insert(second, 16, 's'),
       "passed over the 448 bytes behind its last whole entry (at byte 160)",
       "damaged at byte 160: 448 bytes behind the last whole entry are more than a torn entry; no run extends the "
       "history until they are cut away"},
      {"a creation's zeros", std::string(second, '\0'), "",
       "a creation cut short (160 bytes and no whole header), which the next run starts anew"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Two cases expect no note: the whole history, and the zeros of a creation cut short, which
    // hold no entry that could be lost.
    const std::string note = c.passedOver.empty() ? "" : "harvane-stats: h.dat: " + c.passedOver + "\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--csv"}, std::vector<std::string>{"--by", "day"},
          std::vector<std::string>{"--top", "2", "--json"}}) {
      // Plain text, CSV, periods and ranking must all succeed with the same note. It goes to
      // standard error, so the CSV and JSON on standard output stay readable by a program.
      Result r = runHistory(args, c.bytes);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, note);
    }
    platform::MemoryFileSystem fs;
    // The page is also made from callerlog.dat, so this command gets its own file system with a
    // ring of one session beside the history under test.
    stats::updateStatsFile(fs, "callerlog.dat", fourSessions()[0].session, 1797908854, std::chrono::milliseconds(0));
    fs.put("h.dat", c.bytes);
    testing::Capture out, err;
    EXPECT_EQ(statsMain({"--history", "h.dat", "--html"}, fs, out.file(), err.file(), std::chrono::milliseconds(0)), 0);
    EXPECT_EQ(err.text(), note) << "the displays' read of the window";
    // For --check the findings are the result, so they go to standard output and standard error
    // stays empty. It is stricter than the queries: a torn tail, which they read past with status
    // 0, gives status 1 here.
    Result check = runHistory({"--check"}, c.bytes);
    // Given as the statistics file, a history's entries are no slots: one
    // line names the option meant.
    if (c.bytes.compare(0, 4, "Harv") == 0) {
      // The zeros of a cut-short creation do not carry the mark, so that case is not tried as a
      // statistics file.
      Result asRing = run({"--check", "--file", "h.dat"}, {{"h.dat", c.bytes}});
      EXPECT_EQ(asRing.status, 1);
      EXPECT_EQ(asRing.out, "h.dat: a history file, not a statistics file: check it with --check --history h.dat\n");
    }
    EXPECT_EQ(check.status, c.check == "no problems found" ? 0 : 1);
    EXPECT_EQ(check.out, "h.dat: " + c.check + "\n");
    EXPECT_EQ(check.err, "");
  }
}

TEST(StatsQuery, UsageErrors) {
  const std::string tryHelp = "\nTry 'harvane-stats --help'.\n";
  // Several cases sit just outside a limit: 2025 is no leap year, --top starts at 1, and 32768 is
  // one more than a record's 16-bit node can hold. Others pair options that are valid alone, where
  // the message must name the conflict.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--since", "2026-13-01"}, "--since needs a date YYYY-MM-DD, not '2026-13-01'"},
      {{"--until=22-12-2026"}, "--until needs a date YYYY-MM-DD, not '22-12-2026'"},
      {{"--since", "2025-02-29"}, "--since needs a date YYYY-MM-DD, not '2025-02-29'"},
      {{"--by", "foo"}, "--by is hour, day, week or month, not 'foo'"},
      {{"--by"}, "--by needs a value"},
      {{"--top", "0"}, "--top needs a number of callers from 1, not '0'"},
      {{"--top", "-3"}, "--top needs a number of callers from 1, not '-3'"},
      {{"--top", "x"}, "--top needs a number of callers from 1, not 'x'"},
      {{"--rank", "calls"}, "--rank needs --top"},
      {{"--top", "3", "--rank", "bytes"}, "--rank is calls, uploads, downloads or messages, not 'bytes'"},
      {{"--kind", "incoming"}, "--kind is caller or mail, not 'incoming'"},
      {{"--node", "two"}, "--node needs a node number from 0 to 32767, not 'two'"},
      {{"--node", "32768"}, "--node needs a node number from 0 to 32767, not '32768'"},
      {{"--file", "a", "--history", "b"}, "--file and --history exclude each other"},
      {{"--by", "day", "--top", "3"}, "--by and --top exclude each other"},
      {{"--last", "3", "--by", "day"}, "--last lists sessions: --by and --top take none"},
      {{"--top", "3", "--kind", "mail"}, "--top ranks callers: --kind mail has none"},
      {{"--check", "--history", "h.dat", "--last", "2"}, "--check takes no other output option"},
      {{"--check", "--node", "1"}, "--check takes no other output option"},
  };
  for (const auto& c : cases) {
    // Both files exist, so a status of 2 must come from the options and not from a file that could
    // not be opened.
    Result r = run(c.args, {{"callerlog.dat", ""}, {"h.dat", historyOf(fourSessions())}});
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.err, "harvane-stats: " + c.err + tryHelp);
    EXPECT_EQ(r.out, "");
  }
}

// The ring, whose sessions are placed by their own start as the host wrote
// it.
std::string ringOf(const std::vector<SessionRecord>& sessions) {
  record::StatsBlock b;
  // The sessions fill the slots from 0 in the order given, oldest first, and the header names the
  // last one as newest. Slot 1000 as the last makes 1001 slots, so `sessions` may hold no more
  // than that.
  b.header = record::StatsHeader{static_cast<std::int32_t>(sessions.size()) - 1, 0, 1000};
  std::string file = testing::bytesOf(b);
  // The file gets its full length at once; slots without a session stay zero.
  file.resize(record::slotOffset(1000) + record::kSlotSize, '\0');
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    // Overwrites 132 bytes of the slot with the record. The lengths must be equal, or every slot
    // behind would shift.
    file.replace(record::slotOffset(static_cast<std::int32_t>(i)), 132, testing::bytesOf(sessions[i]));
  }
  return file;
}

TEST(StatsRing, FiltersByTheSessionsStart) {
  // 261399 would be day 13 of month 99, so this session has no date that a window could include.
  SessionRecord undated = caller(2, "NO DATE", 261399, 600);
  // In slot order: Anna on 31 December, Li Wei at 00:05 and the mail run at 01:00 on 1 January,
  // then the undated session as the newest.
  const std::string ring = ringOf({caller(1, "ANNA LEE", 263112, 1400), caller(2, "LI WEI", 270101, 5),
                                   mail(1, 270101, 60), undated});
  const std::map<std::string, std::string> files = {{"callerlog.dat", ring}};
  Result csv = run({"--csv", "--since", "2027-01-01"}, files);
  ASSERT_EQ(csv.status, 0) << csv.err;
  const auto rows = testing::parseCsv(csv.out);
  ASSERT_EQ(rows.size(), 3u) << "newest first, a session without a date in no window";
  // From the ring the mail run in slot 2 comes before Li Wei in slot 1, whereas CSV from a history
  // runs oldest first.
  EXPECT_EQ(rows[1][0], "2");
  EXPECT_EQ(rows[2][0], "1");
  // Without a window the undated session counts, so node 2 has two. The ring's totals are stored
  // sums for the whole board and cannot be narrowed to a node, which the text says above the
  // tables.
  Result text = run({"--node", "2", "--last", "5"}, files);
  EXPECT_NE(text.out.find("callerlog.dat: 1001 slots, 4 sessions\n2 of them node 2\n"
                          "The totals and best days below are the whole board's; the filter picks the sessions listed\n"
                          "\nCallers"),
            std::string::npos)
      << text.out;
  Result mailOnly = run({"--kind", "mail"}, files);
  EXPECT_NE(mailOnly.out.find("\nMail "), std::string::npos) << mailOnly.out;
  EXPECT_EQ(mailOnly.out.find("\nCallers "), std::string::npos) << "no table for the kind left out: " << mailOnly.out;
  EXPECT_EQ(text.out.find("ANNA LEE"), std::string::npos);
  Result json = run({"--json", "--until", "2026-12-31"}, files);
  ASSERT_EQ(json.status, 0) << json.err;
  const auto j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["schema"], 1);
  EXPECT_EQ(j["source"], "ring");
  // Two counts: sessionCount is everything in the ring, matchingCount what the filter picked, here
  // Anna's session.
  EXPECT_EQ(j["sessionCount"], 4) << "the ring's count, as before";
  EXPECT_EQ(j["matchingCount"], 1);
  ASSERT_EQ(j["sessions"].size(), 1u);
  EXPECT_EQ(j["sessions"][0]["startedAt"], "2026-12-31T23:20:00");
  EXPECT_EQ(j["sessions"][0]["endedAt"], "2026-12-31T23:50:00");
  EXPECT_EQ(j["sessions"][0]["isNewUser"], false);
  EXPECT_EQ(j["sessions"][0]["slot"], 0);
  // A session without a valid start belongs to no day. It is left out but counted in a line of its
  // own, so the sums do not fall short without a word.
  Result byDay = run({"--by", "day"}, files);
  EXPECT_EQ(byDay.status, 0) << byDay.err;
  EXPECT_NE(byDay.out.find("callerlog.dat: sessions by day, 2 days\n"
                           "1 session left out: its start is not a date and time of the calendar\n"),
            std::string::npos)
      << byDay.out;
  // The ranking needs no date, so the undated call counts here. Li Wei and NO DATE have one call
  // each, and the name breaks the tie.
  Result top = run({"--top", "1", "--json", "--node", "2"}, files);
  const auto t = nlohmann::json::parse(top.out);
  ASSERT_EQ(t["callers"].size(), 1u);
  EXPECT_EQ(t["callers"][0]["userName"], "LI WEI") << "ties go to the lower name";
  // A damaged ring gives status 1 and an empty standard output, not a table of zeros that could
  // pass for a quiet board.
  Result damaged = run({"--by", "day", "--csv"}, {{"callerlog.dat", std::string(6 * 64, '*')}});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.out, "");
}

}  // namespace
}  // namespace harvane::tools

namespace harvane::tools {
namespace {

// harvane-loggen --history: the same seed gives the same file, and the
// file is a history that harvane-stats reads whole, in time order.
TEST(LoggenHistory, DeterministicAndReadable) {
  testing::TempDir dir;
  // Runs the real program in the temporary directory and returns its standard output, which is the
  // history file itself, byte for byte.
  auto generate = [&](const std::vector<std::string>& args) {
    testing::RunOptions options;
    options.args = args;
    auto r = testing::runProgram(HARVANE_LOGGEN_BINARY, dir.path(), {}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  const std::string a = generate({"--history", "300", "--seed", "5"});
  // The exact size, 16 + 300 * 144 = 43216 bytes, rules out any other output mixed into the file.
  EXPECT_EQ(a.size(), record::kHistoryFileHeaderSize + 300 * record::kHistoryEntrySize);
  EXPECT_EQ(generate({"--history=300", "--seed=5"}), a);
  EXPECT_NE(generate({"--history", "300", "--seed", "6"}), a);
  // What is left is the 16-byte header, the same bytes whatever the seed or the number of entries.
  EXPECT_EQ(generate({"--history", "0"}), a.substr(0, 16)) << "a history without entries";

  Result r = run({"--history", "h.dat", "--json"}, {{"h.dat", a}});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["sessions"].size(), 300u);
  std::int64_t before = 0;
  for (const auto& s : j["sessions"]) {
    // Strictly greater: no two entries share a second. Starting from 0 also demands that the first
    // time is set.
    EXPECT_GT(s["recordedAt"].get<std::int64_t>(), before);
    before = s["recordedAt"];
    // A start that is no calendar time would be null here, so this checks the generated host dates
    // as well.
    EXPECT_TRUE(s["startedAt"].is_string()) << s.dump();
    // Compared as strings, which works because both have the same fixed-width form from year down
    // to second.
    EXPECT_LE(s["startedAt"].get<std::string>(), s["endedAt"].get<std::string>());
    EXPECT_GE(s["kind"].get<int>(), 1);
    EXPECT_LE(s["kind"].get<int>(), 3);
  }
  // Called on the spot to gather the program's outcome in a Result. It does not use `generate`,
  // which expects status 0.
  Result bad = [&] {
    testing::RunOptions options;
    options.args = {"--history", "3", "--sessions", "2"};
    auto p = testing::runProgram(HARVANE_LOGGEN_BINARY, dir.path(), {}, options);
    return Result{p.status, p.out, p.err};
  }();
  EXPECT_EQ(bad.status, 2);
  // Just the beginning of the message is fixed; whatever follows it is not compared.
  EXPECT_EQ(bad.err.rfind("harvane-loggen: --history excludes --sessions and --bytes", 0), 0u) << bad.err;
}

// A trial board: the days, nodes and names asked for, every day of the
// span with sessions, and mail that never chats.
TEST(LoggenHistory, ChosenDaysNodesAndNames) {
  testing::TempDir dir;
  // Covers a CR LF line end, an empty line and a name that is too long. The names expected below
  // show the CR removed, the empty line skipped and the long name cut to 25 characters.
  dir.write("names", "SIGRID BAKKE\r\n\nTOMAS NOVAK WITH A NAME LONGER THAN ITS FIELD\n");
  testing::RunOptions options;
  // Seven days from 14 December end on the 20th. 210 sessions are 30 a day on average, plenty for
  // each day, node and name to occur.
  options.args = {"--history", "210", "--date", "2026-12-14", "--days", "7", "--nodes", "3", "--names", "names"};
  auto generated = testing::runProgram(HARVANE_LOGGEN_BINARY, dir.path(), {}, options);
  ASSERT_EQ(generated.status, 0) << generated.err;
  Result r = run({"--history", "h.dat", "--json"}, {{"h.dat", generated.out}});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["sessions"].size(), 210u);
  std::set<std::string> days, names;
  std::set<int> nodes;
  for (const auto& s : j["sessions"]) {
    // The first ten characters of the recorded time are its date on the board's clock.
    days.insert(s["recorded"].get<std::string>().substr(0, 10));
    nodes.insert(s["node"].get<int>());
    // Names are collected from callers alone; sessions of the other kinds are checked for chat
    // instead.
    if (s["kind"] == 1) {
      names.insert(s["userName"].get<std::string>());
    } else {
      EXPECT_FALSE(s["usedChat"].get<bool>()) << s.dump();
    }
  }
  // Comparing whole sets checks both ways: no day is missing and none lies outside the span. The
  // nodes and names below are checked alike.
  EXPECT_EQ(days, (std::set<std::string>{"2026-12-14", "2026-12-15", "2026-12-16", "2026-12-17", "2026-12-18",
                                         "2026-12-19", "2026-12-20"}));
  EXPECT_EQ(nodes, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(names, (std::set<std::string>{"SIGRID BAKKE", "TOMAS NOVAK WITH A NAME L"}));

  const struct {
    std::vector<std::string> args;
    std::string error;
  } refused[] = {
      {{"--history", "3", "--date", "2026-02-30"}, "--date needs a date YYYY-MM-DD, not '2026-02-30'"},
      {{"--history", "3", "--days", "0"}, "--days needs a number of days from 1"},
      {{"--history", "3", "--nodes", "0"}, "--nodes needs a number of nodes from 1 to 32767"},
      {{"--sessions", "3", "--nodes", "2"}, "--days and --nodes need --history or --board"},
      {{"--history", "3", "--names", "missing"}, "--names: can't open missing: No such file or directory"},
  };
  // Each case replaces just the arguments, so the names file is still in the directory and
  // "missing" is the one that cannot be opened. That too is a usage error with status 2.
  for (const auto& c : refused) {
    options.args = c.args;
    auto p = testing::runProgram(HARVANE_LOGGEN_BINARY, dir.path(), {}, options);
    EXPECT_EQ(p.status, 2) << c.error;
    EXPECT_EQ(p.err, "harvane-loggen: " + c.error + "\nTry 'harvane-loggen --help'.\n");
  }
}

// The caller log's sessions begin on the day asked for, and its mail
// sessions never enter chat.
TEST(LoggenLog, FirstDayAndMailWithoutChat) {
  testing::TempDir dir;
  testing::RunOptions options;
  // The start is two days before the year's end, and 400 sessions are enough to carry the log into
  // January.
  options.args = {"--sessions", "400", "--date", "2026-12-30", "--mix", "0:1:1", "--last-kind", "mailrun"};
  auto r = testing::runProgram(HARVANE_LOGGEN_BINARY, dir.path(), {}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  // The log writes month, day and two-digit year, so the day asked for appears as 12-30-26.
  EXPECT_NE(r.out.find("12-30-26 ("), std::string::npos);
  EXPECT_NE(r.out.find("01-01-27 ("), std::string::npos) << "across the year's end by the calendar";
  EXPECT_EQ(r.out.find("CHAT"), std::string::npos);
}

}  // namespace
}  // namespace harvane::tools
