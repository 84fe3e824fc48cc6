// harvane-import on small boards in memory: what it brings into the
// history, in which order, what it says, and what a power cut leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "callerlog/reader.h"
#include "callerlog/session_read.h"
#include "platform/clock.h"
#include "stats/update.h"
#include "platform/crash_disk.h"
#include "platform/memory_file.h"
#include "record/history_entry.h"
#include "testsupport/board.h"
#include "testsupport/capture.h"
#include "testsupport/clock.h"
#include "testsupport/fixtures.h"
#include "testsupport/program.h"
#include "testsupport/history.h"
#include "testsupport/stats_file.h"
#include "tools/import.h"
#include "query/session_query.h"

namespace harvane::tools {
namespace {

using platform::MemoryFileSystem;
using record::HistoryEntry;
using testing::records;

const std::string kHistory = "history.dat";
const std::string kToml = "[history]\nfile = \"history.dat\"\n";
const std::string kSeparatorRecord = records({testing::kSeparator});

// A caller's session, ended by the separator the host writes behind it.
std::string caller(const std::string& date, const std::string& on, const std::string& off, const std::string& name) {
  return records({date + " (" + on + ") (1) " + name + " (33600) at: OSLO, NORWAY", "      Caller Security: 20",
                  "      Message Left: To SYSOP (Private)", date + " (" + off + ") Off Normally"}) +
         kSeparatorRecord;
}

// An incoming mail session that received `file`.
std::string mail(const std::string& date, const std::string& on, const std::string& file) {
  return records({date + " (" + on + ") Beginning incoming mail transfer.", "      Connected to FIDO POINT 2:201/330.7",
                  "      MAIL\\IN\\" + file + " received.", date + " (" + on + ") Mail transfer complete"}) +
         kSeparatorRecord;
}

std::string logOf(const std::vector<std::string>& sessions) {
  std::string out = kSeparatorRecord;
  for (const std::string& s : sessions) out += s;
  return out;
}

// A board with caller logs CALLER1, CALLER2... and a history asked for.
void board(MemoryFileSystem& fs) {
  fs.put(testing::kBoardFile, testing::boardFile("CALLER"));
  fs.put("harvane.toml", kToml);
}

// What a run of node `node` at `now` records after its session: the last
// session of its log, read and entered as the run does, with the history.
int runOf(MemoryFileSystem& fs, int node, std::time_t now) {
  struct NoTrace final : session::TraceSink {
    void writeLine(std::string_view) override {}
    void write(std::string_view) override {}
  } trace;
  try {
    auto log = fs.openShared("CALLER" + std::to_string(node));
    record::SessionRecord session;
    session.node = static_cast<std::int16_t>(node);
    record::DisconnectKind disconnect = 0;
    callerlog::readSessionInto(*log, callerlog::locateLastSession(*log), fs, trace, session, disconnect);
    const stats::HistoryTarget history{kHistory, [](std::uint32_t stamp) { return platform::utcOffsetAt(stamp); }};
    stats::updateStatsFile(fs, "callerlog.dat", session, now, std::chrono::seconds(0), &history);
    return 0;
  } catch (const std::exception&) {
    return 1;
  }
}

class Import : public ::testing::Test {
 protected:
  void SetUp() override { testing::setTimeZone("CET-1CEST,M3.5.0,M10.5.0/3"); }
  void TearDown() override { testing::setTimeZone("UTC0"); }

  int import(MemoryFileSystem& fs, const std::vector<std::string>& args) {
    testing::Capture out, err;
    const int status = importMain(args, fs, out.file(), err.file(), testing::kBoardFile, false);
    output = out.text();
    errors = err.text();
    return status;
  }

  std::string output, errors;
};

std::vector<std::string> namesOf(const std::string& history) {
  std::vector<std::string> out;
  for (const HistoryEntry& e : testing::historyEntries(history)) {
    out.push_back(std::to_string(e.session.node) + " " + std::string(record::textOf(e.session.userName)));
  }
  return out;
}

// Two nodes whose sessions interleave; node 1's log holds a mail session
// whose file is no longer there, and one the board still has.
void twoNodes(MemoryFileSystem& fs) {
  fs.put("CALLER1", logOf({caller("03-01-26", "08:00", "08:20", "ANNA LEE"), mail("03-01-26", "09:30", "GONE.ZIP"),
                           mail("03-01-26", "11:00", "HERE.ZIP")}));
  fs.put("CALLER2", logOf({caller("03-01-26", "08:10", "08:15", "PER NILSEN"),
                           caller("03-01-26", "10:00", "10:30", "MARTA KOWALSKA")}));
  fs.put(platform::nativePath("MAIL\\IN\\HERE.ZIP"), std::string(1234, 'x'));
}

const std::vector<std::string> kTwoNodesInOrder = {"1 ANNA LEE", "2 PER NILSEN", "1 FIDO POINT 2:201/330.7",
                                                   "2 MARTA KOWALSKA", "1 FIDO POINT 2:201/330.7"};

// Runs after every session, in the order they ended, and an import of the
// same logs into a history of its own hold the same sessions, byte for
// byte, so the same totals; imported over the runs' history, nothing is
// added.
TEST_F(Import, RecordsEachSessionAsTheRunAfterItRecordedIt) {
  MemoryFileSystem fs;
  board(fs);
  const std::vector<std::pair<int, std::string>> ended = {
      {1, caller("03-01-26", "08:00", "08:20", "ANNA LEE")},     {2, caller("03-01-26", "08:10", "08:15", "PER NILSEN")},
      {1, mail("03-01-26", "09:30", "GONE.ZIP")},                {2, caller("03-01-26", "10:00", "10:30", "MARTA KOWALSKA")},
      {1, mail("03-01-26", "11:00", "HERE.ZIP")},                {2, records({"03-01-26 (12:00) no login here"}) + kSeparatorRecord},
      {2, caller("03-01-26", "12:30", "12:40", "OLA NORDMANN")},
  };
  fs.put(platform::nativePath("MAIL\\IN\\HERE.ZIP"), std::string(1234, 'x'));
  std::map<int, std::string> logs = {{1, kSeparatorRecord}, {2, kSeparatorRecord}};
  std::time_t now = 1772352000;  // 2026-03-01 08:00 UTC
  for (const auto& [node, session] : ended) {
    logs[node] += session;
    fs.put("CALLER" + std::to_string(node), logs[node]);
    runOf(fs, node, now += 600);
  }
  const std::string byRuns = fs.contents(kHistory);
  ASSERT_EQ(testing::historyEntries(byRuns).size(), 6u);

  MemoryFileSystem fresh(fs.image());
  fresh.remove(kHistory);
  fresh.remove("callerlog.dat");
  ASSERT_EQ(import(fresh, {}), 0) << errors;
  const std::string imported = fresh.contents(kHistory);
  std::multiset<std::string> a, b;
  for (const HistoryEntry& e : testing::historyEntries(byRuns)) a.insert(testing::bytesOf(e.session));
  for (const HistoryEntry& e : testing::historyEntries(imported)) b.insert(testing::bytesOf(e.session));
  EXPECT_EQ(a, b);
  EXPECT_NE(output.find("Not read: CALLER2, record 12: Illegal Login Line"), std::string::npos) << output;

  ASSERT_EQ(import(fs, {}), 0) << errors;
  EXPECT_NE(output.find("Added: 0, already there: 12,"), std::string::npos) << output;
  const std::vector<HistoryEntry> after = testing::historyEntries(fs.contents(kHistory));
  ASSERT_EQ(after.size(), 6u);
  // The runs' entries keep their stamps; only their order may change.
  const auto entries = [](const std::vector<HistoryEntry>& list) {
    std::multiset<std::string> out;
    for (const HistoryEntry& e : list) {
      const record::HistoryEntryBytes bytes = record::encode(e);
      out.insert(std::string(bytes.begin(), bytes.end()));
    }
    return out;
  };
  EXPECT_EQ(entries(after), entries(testing::historyEntries(byRuns)));
}

// The same with the trial logs of harvane-loggen and the real programs, two
// nodes over the same weeks: a run after each session, in the order the
// logs grew, and the import agree on every session, and the import interleaves the nodes in
// the order the sessions began.
TEST_F(Import, AgreesWithARunAfterEachSessionOfTrialLogs) {
  testing::TempDir dir;
  const auto generate = [&](const char* seed) {
    testing::RunOptions options;
    options.args = {"--sessions", "120", "--seed", seed};
    const auto r = testing::runProgram(HARVANE_LOGGEN_BINARY, dir.path(), {}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  const std::string logs[] = {generate("3"), generate("4")};
  // Where each log's sessions end: just past each separator but the first.
  std::vector<std::pair<int, std::size_t>> ends;
  for (int node = 1; node <= 2; ++node) {
    const std::string& log = logs[node - 1];
    bool first = true;
    for (std::size_t at = 0; at + session::kRecordSize <= log.size(); at += session::kRecordSize) {
      if (log.compare(at, testing::kSeparator.size(), testing::kSeparator) != 0) continue;
      if (!first) ends.emplace_back(node, at + session::kRecordSize);
      first = false;
    }
  }
  // Alternate between the nodes, as two nodes busy at once.
  std::stable_sort(ends.begin(), ends.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  dir.write(testing::kBoardFile, testing::boardFile("CALLER"));
  dir.write("harvane.toml", kToml);
  for (const auto& [node, end] : ends) {
    dir.write("CALLER" + std::to_string(node), logs[node - 1].substr(0, end));
    const auto run = testing::runProgram(HARVANE_BINARY, dir.path(),
                                         {"PCBDAT=" + testing::kBoardFile, "PCBNODE=" + std::to_string(node)});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
  }
  const std::vector<HistoryEntry> byRuns = testing::historyEntries(testing::readWholeFile(dir / kHistory));
  ASSERT_EQ(byRuns.size(), 240u);

  std::filesystem::rename(dir / kHistory, dir / "by-runs.dat");
  std::filesystem::remove(dir / "callerlog.dat");
  const auto imported = testing::runProgram(HARVANE_IMPORT_BINARY, dir.path(), {"PCBDAT=" + testing::kBoardFile});
  ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
  EXPECT_NE(imported.out.find("Added: 240, already there: 0,"), std::string::npos) << imported.out;
  const std::vector<HistoryEntry> entries = testing::historyEntries(testing::readWholeFile(dir / kHistory));
  std::multiset<std::string> a, b;
  for (const HistoryEntry& e : byRuns) a.insert(testing::bytesOf(e.session));
  for (const HistoryEntry& e : entries) b.insert(testing::bytesOf(e.session));
  EXPECT_EQ(a, b);
  int nodeChanges = 0;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    EXPECT_LE(query::hostStart(entries[i - 1].session), query::hostStart(entries[i].session)) << "entry " << i;
    nodeChanges += entries[i].session.node != entries[i - 1].session.node;
  }
  EXPECT_GT(nodeChanges, 20) << "the nodes' sessions do not interleave";
}

// A year of a board played by harvane-loggen's board mode, a run of the
// real harvane after every session at the time it ended, and the same
// board's history brought in by harvane-import from the caller logs and the
// ring alone: the same sessions, byte for byte, the same totals of every
// day, and the same page.
TEST_F(Import, AgreesWithABoardPlayedForAYear) {
#ifdef _WIN32
  const std::string zone = "TZ=CET-1";
#else
  // Summer time comes and goes in the year.
  const std::string zone = "TZ=CET-1CEST,M3.5.0,M10.5.0/3";
#endif
  testing::TempDir dir;
  dir.copyFrom(HARVANE_EXAMPLE_DIR);
  dir.write("harvane.toml", kToml + "[show]\nboard-name = \"A Year of Harvane\"\n");
  const auto program = [&](const char* binary, const std::vector<std::string>& args,
                           const std::vector<std::string>& more = {}) {
    testing::RunOptions options;
    options.args = args;
    // The play is a couple of hundred runs in a row, which under Wine and a
    // loaded machine can take minutes: the guard against a hang is set
    // beyond that, and still inside ctest's own limit.
    options.timeout = std::chrono::seconds(250);
    std::vector<std::string> env = {zone, "PCBDAT=" + testing::kBoardFile};
    env.insert(env.end(), more.begin(), more.end());
    const auto r = testing::runProgram(binary, dir.path(), env, options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return r.out;
  };
  const std::string played = program(HARVANE_LOGGEN_BINARY, {"--board", dir.path(), "--harvane", HARVANE_BINARY,
                                                              "--nodes", "2", "--date", "2026-01-01", "--days", "365",
                                                              "--calls", "0.3", "--seed", "3"});
  std::smatch count;
  ASSERT_TRUE(std::regex_search(played, count, std::regex("^Played ([0-9]+) sessions"))) << played;
  const std::size_t sessions = std::stoul(count[1]);
  const std::vector<HistoryEntry> byRuns = testing::historyEntries(testing::readWholeFile(dir / kHistory));
  ASSERT_EQ(byRuns.size(), sessions);
  ASSERT_GT(sessions, 150u);

  std::filesystem::rename(dir / kHistory, dir / "by-runs.dat");
  const std::string summary = program(HARVANE_IMPORT_BINARY, {});
  EXPECT_NE(summary.find("Added: " + std::to_string(sessions) + ", already there: " + std::to_string(sessions) + ","),
            std::string::npos)
      << summary;
  const std::vector<HistoryEntry> imported = testing::historyEntries(testing::readWholeFile(dir / kHistory));
  std::multiset<std::string> a, b;
  std::set<int> nodes, kinds;
  for (const HistoryEntry& e : byRuns) {
    a.insert(testing::bytesOf(e.session));
    nodes.insert(e.session.node);
    kinds.insert(e.session.kind);
  }
  for (const HistoryEntry& e : imported) b.insert(testing::bytesOf(e.session));
  EXPECT_EQ(a, b);
  EXPECT_EQ(nodes.size(), 2u);
  EXPECT_EQ(kinds.size(), 3u) << "callers, incoming mail and mail runs";

  // Each history shown as the same file, by day and as the page at the
  // year's end.
  const auto shown = [&](const std::string& file) {
    dir.write("shown.dat", testing::readWholeFile(dir / file));
    nlohmann::json days = nlohmann::json::parse(program(HARVANE_STATS_BINARY, {"--history", "shown.dat", "--by", "day", "--json"}));
    const std::string page =
        program(HARVANE_STATS_BINARY, {"--html", "--history", "shown.dat"}, {"HARVANE_NOW=2026-12-31T23:59:59"});
    return std::make_pair(days, page);
  };
  const auto [runDays, runPage] = shown("by-runs.dat");
  const auto [importDays, importPage] = shown(kHistory);
  // A quiet board has days without a session, and many with some.
  EXPECT_GT(runDays["periods"].size(), 150u);
  EXPECT_EQ(runDays, importDays);
  EXPECT_NE(runPage.find("A Year of Harvane"), std::string::npos);
  EXPECT_EQ(runPage, importPage);
}

struct BoardCase {
  const char* what;
  std::function<void(MemoryFileSystem&)> setUp;
  std::vector<std::string> args;
  std::vector<std::string> history;  // the entries afterwards, "NODE NAME"
  std::vector<std::string> says;     // lines of the summary, each found in it
  bool written;
};

// A history that holds ANNA LEE's session already, stamped by its run.
void historyWithAnna(MemoryFileSystem& fs) {
  MemoryFileSystem once;
  board(once);
  once.put("CALLER1", logOf({caller("03-01-26", "08:00", "08:20", "ANNA LEE")}));
  ASSERT_EQ(runOf(once, 1, 1772353500), 0);
  fs.put(kHistory, once.contents(kHistory));
}

TEST_F(Import, BringsEachSessionInOnceInTheOrderTheyHappened) {
  const BoardCase cases[] = {
      {"two nodes interleave", twoNodes, {}, kTwoNodesInOrder,
       {"  CALLER1 (node 1): 3 sessions read", "  CALLER2 (node 2): 2 sessions read", "Added: 5, already there: 0,",
        "1 mail sessions name files that are no longer there"},
       true},
      {"only the nodes asked for", twoNodes, {"--nodes", "2"}, {"2 PER NILSEN", "2 MARTA KOWALSKA"},
       {"Added: 2, already there: 0, entries before: 0, after: 2"}, true},
      {"a rotated log goes in front of the live one",
       [](MemoryFileSystem& fs) {
         fs.put("CALLER1", logOf({caller("03-02-26", "08:00", "08:20", "NEW ONE")}));
         fs.put("old/CALLER1.1", logOf({caller("02-27-26", "23:00", "23:50", "OLD ONE")}));
       },
       {"--log", "1=old/CALLER1.1"}, {"1 OLD ONE", "1 NEW ONE"},
       {"  old/CALLER1.1 (node 1): 1 sessions read", "Added: 2"}, true},
      {"a damaged session is passed over, the rest read",
       [](MemoryFileSystem& fs) {
         fs.put("CALLER1", logOf({caller("03-01-26", "08:00", "08:20", "ANNA LEE"),
                                  records({"03-01-26 (09:00) (1) NO PARENTHESES at: OSLO", "03-01-26 (09:10) Off Normally"}) +
                                      kSeparatorRecord,
                                  records({"03-01-26 (09:20) (1) CUT SHORT (2400) at: OSLO"}) + kSeparatorRecord,
                                  caller("03-01-26", "10:00", "10:20", "PER NILSEN")}));
       },
       {}, {"1 ANNA LEE", "1 PER NILSEN"},
       {"  CALLER1 (node 1): 2 sessions read, 2 could not be read",
        "Not read: CALLER1, record 7: Illegal Login Line",
        "Not read: CALLER1, record 10: Caller log ends before the log-off record"},
       true},
      {"a session the history holds is not added again",
       [](MemoryFileSystem& fs) {
         historyWithAnna(fs);
         fs.put("CALLER1", logOf({caller("03-01-26", "08:00", "08:20", "ANNA LEE"),
                                  caller("03-01-26", "09:00", "09:20", "LATE CALLER")}));
       },
       {}, {"1 ANNA LEE", "1 LATE CALLER"}, {"Added: 1, already there: 1, entries before: 1, after: 2"}, true},
      {"a session only the ring holds",
       [](MemoryFileSystem& fs) {
         fs.put("CALLER1", logOf({caller("03-01-26", "08:00", "08:20", "ONLY IN THE RING")}));
         ASSERT_EQ(runOf(fs, 1, 1772353500), 0);
         fs.remove(kHistory);
         fs.put("CALLER1", logOf({caller("03-01-26", "09:00", "09:20", "IN THE LOG")}));
       },
       // The ring's newest stands last, even behind a later session no run recorded.
       {}, {"1 IN THE LOG", "1 ONLY IN THE RING"}, {"  callerlog.dat: 1 sessions in the ring", "Added: 2"}, true},
      {"a dry run writes nothing", twoNodes, {"--dry-run"}, {},
       {"(dry run: nothing is written)", "Would add: 5, already there: 0,", "The history would be written anew"},
       false},
      {"a log that is not there",
       [](MemoryFileSystem& fs) { fs.put("CALLER1", logOf({caller("03-01-26", "08:00", "08:20", "ANNA LEE")})); },
       {"--nodes", "1-2"}, {"1 ANNA LEE"}, {"  CALLER2 (node 2): not read: Can't open callerlog: CALLER2", "Added: 1"},
       true},
  };
  for (const BoardCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    board(fs);
    c.setUp(fs);
    const std::string before = fs.contents(kHistory);
    ASSERT_EQ(import(fs, c.args), 0) << errors;
    for (const std::string& line : c.says) EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    if (!c.written) {
      EXPECT_EQ(fs.contents(kHistory), before);
      EXPECT_FALSE(fs.exists("callerlog.dat"));
      continue;
    }
    const std::string once = fs.contents(kHistory);
    EXPECT_EQ(namesOf(once), c.history);
    // Each imported session is stamped with its log-on, in the board's time.
    const std::vector<HistoryEntry> had = before.empty() ? std::vector<HistoryEntry>{} : testing::historyEntries(before);
    for (const HistoryEntry& e : testing::historyEntries(once)) {
      if (std::find(had.begin(), had.end(), e) != had.end()) continue;  // the run's own stamp
      EXPECT_EQ(static_cast<std::int64_t>(e.stamp.recordedAt) + e.stamp.utcOffset, query::hostStart(e.session))
          << record::textOf(e.session.userName);
    }
    // The second import of the same logs changes nothing.
    ASSERT_EQ(import(fs, c.args), 0) << errors;
    EXPECT_EQ(fs.contents(kHistory), once);
    EXPECT_NE(output.find("Added: 0"), std::string::npos) << output;
    EXPECT_NE(output.find("nothing to write"), std::string::npos) << output;
  }
}

// A session that began before another node's and was recorded after it is
// the ring's newest: it stands last, so that the next run, which appends
// the ring's sessions behind the history's last one, appends none twice.
TEST_F(Import, TheRingsNewestStandsLastForTheNextRun) {
  MemoryFileSystem fs;
  board(fs);
  const std::string longCall = caller("03-01-26", "10:00", "10:50", "LONG CALL");
  fs.put("CALLER2", logOf({caller("03-01-26", "10:30", "10:40", "SHORT CALL")}));
  ASSERT_EQ(runOf(fs, 2, 1772358000), 0);
  fs.put("CALLER1", logOf({longCall}));
  ASSERT_EQ(runOf(fs, 1, 1772358600), 0);
  fs.remove(kHistory);
  ASSERT_EQ(import(fs, {}), 0) << errors;
  EXPECT_EQ(namesOf(fs.contents(kHistory)), (std::vector<std::string>{"2 SHORT CALL", "1 LONG CALL"}));
  ASSERT_EQ(import(fs, {}), 0) << errors;
  EXPECT_NE(output.find("nothing to write"), std::string::npos) << output;

  fs.put("CALLER1", logOf({longCall, caller("03-01-26", "11:00", "11:10", "NEXT CALL")}));
  ASSERT_EQ(runOf(fs, 1, 1772362200), 0);
  EXPECT_EQ(namesOf(fs.contents(kHistory)),
            (std::vector<std::string>{"2 SHORT CALL", "1 LONG CALL", "1 NEXT CALL"}));
  EXPECT_TRUE(testing::historyKeepsUpWithRing(fs.contents(kHistory), fs.contents("callerlog.dat")));
}

TEST_F(Import, WhatStopsItLeavesTheHistoryAlone) {
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> setUp;
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {"no history asked for", [](MemoryFileSystem& fs) { fs.put("harvane.toml", "[page]\noutput = \"x.html\"\n"); },
       {}, 1, "harvane-import: harvane.toml names no history"},
      {"a history damaged behind its last entry",
       [](MemoryFileSystem& fs) {
         historyWithAnna(fs);
         fs.put(kHistory, fs.contents(kHistory) + std::string(300, 'z'));
       },
       {}, 1, "harvane-import: history.dat: damaged at byte 160, left untouched"},
      {"callerlog.dat held by a run",
       [](MemoryFileSystem& fs) {
         fs.put("callerlog.dat", "");
         fs.holdLock("callerlog.dat", true);
       },
       {}, 1,
       "harvane-import: callerlog.dat: "},
      {"a node that is none", twoNodes, {"--nodes", "0-3"}, 2, "--nodes needs node numbers from 1 to 32767, not '0'"},
      {"--log without its node", twoNodes, {"--log", "CALLER1.OLD"}, 2, "--log needs N=FILE, not 'CALLER1.OLD'"},
      {"the history named as a log", twoNodes, {"--log", "1=history.dat"}, 1, "is the caller log history.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    board(fs);
    twoNodes(fs);
    if (c.what == std::string("the history named as a log")) historyWithAnna(fs);
    c.setUp(fs);
    const std::string before = fs.contents(kHistory);
    EXPECT_EQ(import(fs, c.args), c.status);
    EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
    EXPECT_EQ(fs.contents(kHistory), before);
  }
}

// A power cut at any moment of an import leaves the history as it was or
// as the import makes it, whole; the next import then finishes the job.
TEST_F(Import, APowerCutLeavesTheOldHistoryOrTheNewOne) {
  MemoryFileSystem fs;
  board(fs);
  historyWithAnna(fs);
  fs.put("CALLER1", logOf({caller("03-01-26", "08:00", "08:20", "ANNA LEE"),
                           caller("03-01-26", "09:00", "09:20", "LATE CALLER")}));
  fs.put("CALLER2", logOf({caller("03-01-26", "07:30", "07:40", "PER NILSEN")}));
  const std::string old = fs.contents(kHistory);
  fs.startRecording();
  ASSERT_EQ(import(fs, {}), 0) << errors;
  const std::string made = fs.contents(kHistory);
  ASSERT_EQ(namesOf(made), (std::vector<std::string>{"2 PER NILSEN", "1 ANNA LEE", "1 LATE CALLER"}));

  const platform::CrashStates states(fs.recording());
  ASSERT_GT(states.count(), 1u);
  for (std::uint64_t n = 0; n < states.count(); ++n) {
    const platform::CrashState state = states.at(n);
    SCOPED_TRACE(state.description);
    MemoryFileSystem disk(state.disk);
    const std::string left = disk.contents(kHistory);
    ASSERT_TRUE(left == old || left == made) << "a history neither as it was nor as the import makes it";
    if (state.complete) {
      ASSERT_EQ(left, made);
    }
    ASSERT_EQ(import(disk, {}), 0) << errors;
    ASSERT_EQ(disk.contents(kHistory), made);
  }
}

}  // namespace
}  // namespace harvane::tools
