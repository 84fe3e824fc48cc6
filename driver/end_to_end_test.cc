// Runs the built program in a directory of its own, as a host's batch file
// does, and checks everything it prints and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "record/session_record.h"
#include "record/stats_block.h"

#include "testsupport/banner.h"
#include "testsupport/board.h"
#include "testsupport/clock.h"
#include "testsupport/fixtures.h"
#include "testsupport/program.h"
#include "testsupport/records.h"
#include "testsupport/stats_file.h"

namespace harvane {
namespace {

using testing::afterBanner;
using testing::kSeparator;
using testing::padded;
using testing::records;
using testing::runProgram;
using testing::kBoardFile;
using testing::TempDir;
using testing::blockOf;
using testing::slotOf;

// Both cases run in one directory, so the run of node 2 finds the statistics file that node 1's
// run has made and adds to it. Each run must report its own node's last session, and the other
// node's record must not get in the way.
TEST(EndToEnd, SampleBoardReportsTheLastSessionOfEachNode) {
  TempDir dir;
  dir.copySampleBoard(HARVANE_EXAMPLE_DIR, HARVANE_TEMPLATES_DIR);
  struct Case {
    const char* node;
    const char* login;
    // The lengths of the name and of the connect rate as text: "ANNA LEE" has 8 characters and
    // "28800" has 5.
    const char* lengths;
    const char* logoff;
    // Dates are year, day, month in two digits each, so 12-22-26 gives 262212. Times are minutes
    // since midnight: 08:30 is 8 * 60 + 30 = 510 and 09:02 is 542.
    const char* report;
  } cases[] = {
      {"1", "12-22-26 (08:30) (1) ANNA LEE (28800) at: OSLO, NORWAY", "Len: 8\nLen: 5\n",
       "12-22-26 (09:02) Off Normally",
       "Type 1\nStart Date 262212\nStart Time 510\nEnd Date 262212\nEnd Time 542\n"
       "User: ANNA LEE\nLocation: OSLO, NORWAY\nConnect Rate 28800\nDisconnect: 1\n"
       "Security: 30\nUploads: 1\nUpload Bytes: 45210\nDownloads: 3\nDownload Bytes: 1234567\n"
       "Chat: 0\nNew User: 0\nMessages written: 2\n"},
      {"2", "12-22-26 (08:45) (2) ELENA RUIZ GARCIA (57600) at: SEVILLA", "Len: 17\nLen: 5\n",
       "12-22-26 (09:15) Off Normally",
       "Type 1\nStart Date 262212\nStart Time 525\nEnd Date 262212\nEnd Time 555\n"
       "User: ELENA RUIZ GARCIA\nLocation: SEVILLA\nConnect Rate 57600\nDisconnect: 1\n"
       "Security: 20\nUploads: 4\nUpload Bytes: 2097152\nDownloads: 0\nDownload Bytes: 0\n"
       "Chat: 1\nNew User: 0\nMessages written: 0\n"},
  };
  for (const auto& c : cases) {
    auto result = runProgram(HARVANE_BINARY, dir.path(),
                             {"PCBDAT=" + kBoardFile, std::string("PCBNODE=") + c.node, "TZ=UTC"});
    EXPECT_EQ(result.status, 0) << result.out;
    // The trace shows the login line once and the logoff line twice, and the report follows. The
    // banner is cut off first because it holds the start time, which differs from run to run.
    EXPECT_EQ(afterBanner(result.out), "Line: " + padded(c.login) + c.lengths + "Line: " +
                                           padded(c.logoff) + "Line: " + padded(c.logoff) + c.report);
    EXPECT_EQ(result.err, "");
  }
}

// A transfer line counts only if its file is on disk, and its bytes are the size found there.
// NEWS.ZIP is the one upload, of 1000 bytes, its drive letter and backslash notwithstanding;
// GONE.ZIP is absent and 0001.pkt stays out though it exists with 500 bytes. LIST.TXT, sent, is
// the download of 4321 bytes.
TEST(EndToEnd, MailFileLinesCountRealFilesWithTheirSizes) {
  TempDir dir;
  dir.write(kBoardFile, testing::boardFile("LOGS/NODE"));
  for (const char* sub : {"LOGS", "IN", "OUT"}) dir.makeDirectory(sub);
  dir.write("IN/NEWS.ZIP", std::string(1000, 'n'));
  dir.write("IN/0001.pkt", std::string(500, 'p'));
  dir.write("OUT/LIST.TXT", std::string(4321, 'l'));
  dir.write("LOGS/NODE7",
            records({kSeparator, "12-22-26 (01:00) Beginning incoming mail transfer.",
                     "      Connected to FIDO POINT 2:201/330.7", "      EMSI City: Narvik",
                     "      C:IN\\NEWS.ZIP received.", "      IN\\0001.pkt received.",
                     "      IN\\GONE.ZIP received.", "      OUT\\LIST.TXT sent.",
                     "12-22-26 (01:02) Mail transfer complete", kSeparator}));
  auto result = runProgram(HARVANE_BINARY, dir.path(), {"PCBDAT=" + kBoardFile, "PCBNODE=7"});
  EXPECT_EQ(result.status, 0) << result.out;
  std::string out = afterBanner(result.out);
  // Compares from the report's first line on, leaving out the trace. Without a "Type " in the
  // output, find gives npos and substr throws, which fails the test.
  EXPECT_EQ(out.substr(out.find("Type ")),
            "Type 2\nStart Date 262212\nStart Time 60\nEnd Date 262212\nEnd Time 62\n"
            "User: FIDO POINT 2:201/330.7\nLocation: Narvik\nConnect Rate 0\nDisconnect: 1\n"
            "Security: 0\nUploads: 1\nUpload Bytes: 1000\nDownloads: 1\nDownload Bytes: 4321\n"
            "Chat: 0\nNew User: 0\nMessages written: 0\n");
}

// A variable that is not set ends the run with a message but status 0, and PCBDAT is asked for
// before PCBNODE. A file that can't be opened gives 1. A login line without the rate in brackets
// and the place gives 3, after the line itself has been traced.
TEST(EndToEnd, ExitStatusTellsHowTheRunEnded) {
  TempDir dir;
  dir.write(kBoardFile, testing::boardFile("log"));
  dir.write("log1", records({kSeparator, "12-22-26 (08:30) (1) NO BRACKETS", "12-22-26 (09:02) Off",
                             kSeparator}));
  struct Case {
    std::vector<std::string> env;
    int status;
    std::string output;
  } cases[] = {
      {{}, 0, "Environment variable 'pcbdat' not set\n"},
      {{"PCBDAT=" + kBoardFile}, 0, "Environment variable 'pcbnode' not set\n"},
      {{"PCBDAT=nothing", "PCBNODE=1"}, 1, "Can't open nothing\n"},
      {{"PCBDAT=" + kBoardFile, "PCBNODE=2"}, 1, "Can't open callerlog: log2\n"},
      {{"PCBDAT=" + kBoardFile, "PCBNODE=1"}, 3,
       "Line: " + padded("12-22-26 (08:30) (1) NO BRACKETS") + "Illegal Login Line\n"},
  };
  for (const auto& c : cases) {
    auto result = runProgram(HARVANE_BINARY, dir.path(), c.env);
    EXPECT_EQ(result.status, c.status) << c.output;
    EXPECT_EQ(afterBanner(result.out), c.output);
  }
}

TEST(EndToEnd, FailsWhenStandardOutputCannotBeWritten) {
#ifdef _WIN32
  GTEST_SKIP() << "no full device and no closed standard output to start a program with here";
#endif
  TempDir dir;
  dir.write(kBoardFile, testing::boardFile("log"));
  dir.write("log1", records({kSeparator, "12-22-26 (08:30) (1) A (1) at: B", "12-22-26 (09:02) Off",
                             kSeparator}));
  // /dev/full can be opened like a file, but each write to it fails for want of space. The failure
  // thus shows only when output is really written out, and the run must still notice it and end
  // with status 1.
  auto result = runProgram(HARVANE_BINARY, dir.path(), {"PCBDAT=" + kBoardFile, "PCBNODE=1"},
                           testing::RunOptions{{}, "/dev/full", false});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "harvane: can't write standard output: No space left on device\n");

  // Closed: the report must not land in a file the run opened in its place.
  testing::RunOptions closed;
  // With standard output closed its descriptor is free, and the system hands the lowest free one
  // to the next file opened. A report written there could end up inside callerlog.dat.
  closed.closeStdout = true;
  // A second session is added so that this run has something new to record; the first one is
  // already in the ring from the run before.
  dir.write("log1", records({kSeparator, "12-22-26 (08:30) (1) A (1) at: B", "12-22-26 (09:02) Off", kSeparator,
                             "12-22-26 (09:30) (1) C (1) at: D", "12-22-26 (09:40) Off", kSeparator}));
  auto second = runProgram(HARVANE_BINARY, dir.path(), {"PCBDAT=" + kBoardFile, "PCBNODE=1"}, closed);
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "harvane: can't write standard output: it is closed\n");
  std::string after = testing::readWholeFile(dir / "callerlog.dat");
  ASSERT_EQ(after.size(), 132496u);
  // Newest slot 1, oldest slot 0, highest slot 1000: both sessions were recorded although neither
  // run could deliver its report.
  EXPECT_EQ(blockOf(after).header, (record::StatsHeader{1, 0, 1000}));
  EXPECT_EQ(after.find("Harvane started"), std::string::npos);
}

std::string statsFile(const TempDir& dir) { return testing::readWholeFile(dir / "callerlog.dat"); }

// The last session of node 1 of the sample board, as it must be stored.
record::SessionRecord sampleSession() {
  // The log positions are byte offsets, and a log record takes 64 bytes. The session covers
  // records 30 to 36, and logEnd is where record 37, the separator that closes it, begins.
  return testing::sessionRecord({{"node", 1}, {"kind", 1}, {"downloads", 3}, {"downloadBytes", 1234567},
                                 {"uploads", 1}, {"uploadBytes", 45210}, {"messagesLeft", 2}, {"security", 30},
                                 {"connectRate", 28800}, {"userName", "ANNA LEE"}, {"location", "OSLO, NORWAY"},
                                 {"startDate", 262212}, {"startTime", 510}, {"endDate", 262212}, {"endTime", 542},
                                 {"logStart", 30 * 64}, {"logEnd", 37 * 64}});
}

// Gives the label of the UTC date, which matches the program's only because the runs compared with
// it are started with TZ=UTC.
std::string labelOf(std::time_t t) {
  return record::dateLabelText(testing::toUtc(t));
}

TEST(EndToEnd, FirstRunCreatesTheStatisticsFileAndTheSecondUpdatesIt) {
  TempDir dir;
  dir.copySampleBoard(HARVANE_EXAMPLE_DIR, HARVANE_TEMPLATES_DIR);
  const std::vector<std::string> env = {"PCBDAT=" + kBoardFile, "PCBNODE=1", "TZ=UTC"};

  auto first = runProgram(HARVANE_BINARY, dir.path(), env);
  ASSERT_EQ(first.status, 0) << first.out;
  std::string file = statsFile(dir);
  ASSERT_EQ(file.size(), 132496u);
  // The header is three 32-bit numbers, low byte first, so e8 03 is 3 * 256 + 232 = 1000. The
  // length 12 is given because the text has zero bytes in it, at the first of which a plain C
  // string would end.
  EXPECT_EQ(file.substr(0, 52), std::string("\0\0\0\0\0\0\0\0\xe8\x03\0\0", 12) + std::string(40, '\0'))
      << "header 0, 0, 1000 and no previous day";
  // Today's totals lie between bytes 52 and 132 and depend on the clock, so they are checked field
  // by field, while the rest of the file is compared with fixed contents.
  record::StatsBlock b = blockOf(file);
  EXPECT_EQ(b.callersToday.stamp, testing::bannerTimeUtc(first.out)) << "the time the run started at";
  EXPECT_EQ(std::string(b.callersToday.dateLabel.data()), labelOf(b.callersToday.stamp));
  EXPECT_EQ(b.callersToday.calls, 1);
  EXPECT_EQ(b.callersToday.downloads, 3);
  EXPECT_EQ(b.callersToday.downloadBytes, 1234567);
  EXPECT_EQ(b.callersToday.uploads, 1);
  EXPECT_EQ(b.callersToday.uploadBytes, 45210);
  EXPECT_EQ(b.callersToday.messagesLeft, 2);
  EXPECT_EQ(file.substr(132, 232), std::string(232, '\0')) << "mail totals and both best days are zero";
  // The ring begins at byte 364, where the 232 zero bytes from 132 end, and each slot takes 132
  // bytes. Slots 1 to 1000 are still zero, which accounts for the file up to its end: 364 + 1001 *
  // 132 = 132496.
  EXPECT_EQ(slotOf(file, 0), sampleSession());
  EXPECT_EQ(file.substr(364 + 132), std::string(1000 * 132, '\0'));

  // Run again on the unchanged log, the session is not counted twice.
  auto again = runProgram(HARVANE_BINARY, dir.path(), env);
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(afterBanner(again.out), afterBanner(first.out)) << "the same trace and report";
  EXPECT_EQ(again.err, "harvane: session already recorded (slot 0)\n");
  // Equal byte for byte, so a repeated run does not even renew the time stamp in today's totals.
  EXPECT_EQ(statsFile(dir), file);

  // The next session of the node goes into slot 1.
  dir.write("CALLER1", testing::readWholeFile(dir / "CALLER1") +
                           records({"12-22-26 (09:10) (1) BO BERG (14400) at: BERGEN",
                                    "12-22-26 (09:40) Off Normally", kSeparator}));
  auto second = runProgram(HARVANE_BINARY, dir.path(), env);
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(second.err, "");
  std::string updated = statsFile(dir);
  ASSERT_EQ(updated.size(), 132496u);
  record::StatsBlock u = blockOf(updated);
  EXPECT_EQ(u.header, (record::StatsHeader{1, 0, 1000}));
  // Both sessions are counted, on the days their runs started: a test that
  // runs across midnight has the first in the previous day.
  EXPECT_EQ(u.callersToday.stamp, testing::bannerTimeUtc(second.out));
  const bool sameDay = testing::bannerDayUtc(second.out) == testing::bannerDayUtc(first.out);
  EXPECT_EQ(u.callersToday.calls, sameDay ? 2 : 1);
  EXPECT_EQ(u.callersPreviousDay.calls, sameDay ? 0 : 1);
  // The first run left the best day at zero, and the second fills it in: 2 calls if both runs fell
  // on one day, 1 if midnight came between them.
  EXPECT_EQ(u.callerPeaks.calls.value, u.callersToday.calls);
  EXPECT_EQ(record::textOf(slotOf(updated, 1).userName), "BO BERG");
  EXPECT_EQ(slotOf(updated, 1).logStart, 38u * 64) << "behind the separator that ended the log before";
  // Slot 0 must keep its bytes when slot 1 is filled, and the 999 slots from slot 2 on must still
  // be zero.
  EXPECT_EQ(updated.substr(364, 132), file.substr(364, 132));
  EXPECT_EQ(updated.substr(364 + 2 * 132), std::string(999 * 132, '\0'));
}

// Sixteen threads each play one node with a log of its own, while all runs share one statistics
// file. Their 1600 sessions exceed the 1001 slots, so the ring also wraps around while nodes
// compete for it.
TEST(EndToEnd, NodesRunningAtOnceLoseNoSession) {
  constexpr int kNodes = 16;
  constexpr int kRuns = 100;
  constexpr int kSlots = 1001;
  TempDir dir;
  dir.write(kBoardFile, testing::boardFile("LOG", "\n"));
  std::vector<std::thread> nodes;
  std::atomic<int> failures{0};
  testing::RunDays days;
  for (int node = 1; node <= kNodes; ++node) {
    nodes.emplace_back([&, node] {
      // Each run's session differs by its start time, so that every one
      // can be found in the ring afterwards.
      for (int run = 0; run < kRuns; ++run) {
        char login[64];
        // Run 0 starts at 10:00 and run 99 at 11:39, all before the logoff at 23:00. The log is
        // written anew for each run, so its session lies at the same place each time and only the
        // start time tells a node's runs apart.
        std::snprintf(login, sizeof login, "12-22-26 (%02d:%02d) (%d) NODE %d (9600) at: HERE",
                      10 + run / 60, run % 60, node, node);
        dir.write("LOG" + std::to_string(node),
                  records({kSeparator, login, "12-22-26 (23:00) Off Normally", kSeparator}));
        auto result = runProgram(HARVANE_BINARY, dir.path(),
                                 {"PCBDAT=" + kBoardFile, "PCBNODE=" + std::to_string(node), "TZ=UTC0"});
        days.add(result.out);
        // A failed run is printed and counted, and its node stops there. The count is atomic
        // because several threads may add to it, and it is checked once they have ended.
        if (result.status != 0) {
          std::fprintf(stderr, "node %d run %d: status %d\n%s%s", node, run, result.status, result.out.c_str(),
                       result.err.c_str());
          ++failures;
          return;
        }
      }
    });
  }
  // All threads must have ended before the failures and the file are looked at; destroying a
  // thread not yet joined would also end the test program.
  for (auto& t : nodes) t.join();
  EXPECT_EQ(failures, 0) << "a node's run failed";
  // A run that waited for the lock longer than it may, as on a loaded
  // machine, left its session in its node's spool for the node's next run:
  // one more run of each node, on its last log, enters what was left there
  // and finds its own session recorded.
  for (int node = 1; node <= kNodes; ++node) {
    auto result = runProgram(HARVANE_BINARY, dir.path(),
                             {"PCBDAT=" + kBoardFile, "PCBNODE=" + std::to_string(node), "TZ=UTC0"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    days.add(result.out);
  }
  std::string file = statsFile(dir);
  ASSERT_EQ(file.size(), 132496u);
  record::StatsBlock b = blockOf(file);
  // Every run's session counts in today's totals when all of them began on
  // one day; across midnight only the ring tells.
  if (days.oneDay()) {
    // The totals count all 1600 sessions, including the 599 that the ring has since overwritten.
    EXPECT_EQ(b.callersToday.calls, kNodes * kRuns);
    EXPECT_EQ(b.callersPreviousDay.calls, 0);
  }
  // The last of 1600 sessions has index 1599, and 1599 % 1001 = 598. The ring is full, so the slot
  // behind it, 599, holds the oldest session and is the next to be overwritten.
  const int newest = (kNodes * kRuns - 1) % kSlots;
  EXPECT_EQ(b.header, (record::StatsHeader{newest, newest + 1, kSlots - 1}));

  // Oldest to newest, the ring holds each node's last runs, in order, once.
  std::map<int, int> lastRun;
  std::set<std::pair<int, int>> seen;
  // Starts one behind the newest, at slot 599, wraps from 1000 to 0 and ends at 598 when i is
  // 1001.
  for (int i = 1; i <= kSlots; ++i) {
    record::SessionRecord r = slotOf(file, (newest + i) % kSlots);
    // Undoes the login line's clock: 10:00 is minute 600 and belongs to run 0, so 11:39, minute
    // 699, gives run 99.
    int run = r.startTime - 600;
    EXPECT_TRUE(seen.insert({r.node, run}).second) << "twice: node " << r.node << " run " << run;
    auto last = lastRun.find(r.node);
    if (last != lastRun.end()) {
      // A node's first run found here may be any number, as older ones were overwritten. From then
      // on each must follow its predecessor by exactly one; a gap would be a lost session.
      EXPECT_EQ(run, last->second + 1) << "node " << r.node;
    }
    lastRun[r.node] = run;
  }
  ASSERT_EQ(lastRun.size(), static_cast<std::size_t>(kNodes));
  // The newest session of each node must be that of its last run, 99, so nothing is missing at the
  // end either, where the check for gaps would not see it.
  for (const auto& [node, run] : lastRun) EXPECT_EQ(run, kRuns - 1) << "node " << node;
}

}  // namespace
}  // namespace harvane

namespace harvane {
namespace {

// The generator's standard output becomes the caller log of node 1, which the program then has to
// read. The cases end in a session of type 1, 2 and 3 in turn.
TEST(EndToEnd, GeneratedLogsPassThroughLikeRealOnes) {
  struct Case {
    std::vector<std::string> args;
    std::string type;
  } cases[] = {
      {{"--sessions", "200", "--seed", "3"}, "Type 1\n"},
      {{"--bytes", "64K", "--last-activity", "500", "--last-kind", "incoming"}, "Type 2\n"},
      {{"--sessions", "3", "--mix", "0:0:1", "--last-kind", "mailrun", "--last-activity", "0"}, "Type 3\n"},
  };
  for (const auto& c : cases) {
    // A new directory for each case keeps its log and statistics apart from those of the case
    // before.
    testing::TempDir dir;
    testing::RunOptions options;
    options.args = c.args;
    // Named LOG1 because the board file written below gives the base LOG and the run is for node
    // 1.
    options.stdoutPath = dir / "LOG1";
    dir.write("LOG1", "");
    auto generated = testing::runProgram(HARVANE_LOGGEN_BINARY, dir.path(), {}, options);
    ASSERT_EQ(generated.status, 0) << generated.err;
    std::string log = testing::readWholeFile(dir / "LOG1");
    // A log consists of whole 64-byte records, so a remainder would mean a record cut short or of
    // the wrong length.
    EXPECT_EQ(log.size() % 64, 0u);
    dir.write(kBoardFile, testing::boardFile("LOG", "\n"));
    auto run = testing::runProgram(HARVANE_BINARY, dir.path(), {"PCBDAT=" + kBoardFile, "PCBNODE=1"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(c.type), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace harvane
