// The command lines of harvane and harvane-loggen, run as real programs:
// what --help and --version print, that harvane then neither reads its
// environment nor touches a file, and that it ignores every other argument.
#include <gtest/gtest.h>

#include <filesystem>

#include "record/history_entry.h"
#include "platform/shown.h"
#include "testsupport/command_line.h"
#include "testsupport/history.h"
#include "testsupport/program.h"

namespace harvane {
namespace {

using testing::runProgram;
using testing::TempDir;

// The table's text column is the start of what standard output must hold, so one kind of row
// serves both the fixed texts and the reports, whose later lines depend on the board.
TEST(HarvaneOptions, HelpAndVersionPrintAndTouchNothingOtherArgumentsAreIgnored) {
  const std::string help = "Usage: harvane\n";
  const std::string version = testing::versionStart("harvane");
  const std::string run = "Harvane started at ";
  // The rows follow how harvane scans its arguments: in order, each compared as a whole, stopping
  // at the first match. So "--version --help" prints the version and "node -h" gets past "node" to
  // the help, while "--help=yes" and "-hV" equal none of the four spellings and leave a normal
  // run.
  const testing::CommandLineCase cases[] = {
      {{"--help"}, 0, help, ""},
      {{"-h"}, 0, help, ""},
      {{"--version"}, 0, version, ""},
      {{"-V"}, 0, version, ""},
      {{"--version", "--help"}, 0, version, ""},  // the first one asked for
      {{"node", "-h"}, 0, help, ""},
      {{}, 0, run, ""},
      {{"--bogus"}, 0, run, ""},
      {{"--help=yes"}, 0, run, ""},
      {{"-hV"}, 0, run, ""},
      {{"help", "version"}, 0, run, ""},
  };
  for (const auto& c : cases) {
    // A fresh directory for each case: a callerlog.dat left by an earlier run would make the
    // existence check below fail for a help or version case.
    TempDir dir;
    dir.copySampleBoard(HARVANE_EXAMPLE_DIR, HARVANE_TEMPLATES_DIR);
    testing::RunOptions options;
    options.args = c.args;
    // A board that a real run reports and records.
    auto result = runProgram(HARVANE_BINARY, dir.path(), {"PCBDAT=board.cfg", "PCBNODE=1"}, options);
    testing::expectPrinted(c, result.status, result.out, result.err);
    // The expected start also says which kind of case this is. The two checks after it compare
    // against this flag, so they hold both ways: a run must print the report and create
    // callerlog.dat, and help or version must do neither.
    bool ran = c.outStart == run;
    EXPECT_EQ(result.out.find("Type 1\nStart Date 262212\n") != std::string::npos, ran) << result.out;
    EXPECT_EQ(std::filesystem::exists(dir / "callerlog.dat"), ran) << ::testing::PrintToString(c.args);
  }
}

// Standard output is buffered, so a short text may meet the full device only when it is flushed.
// The program has to check the flush as well as the write to end with status 1 here.
TEST(HarvaneOptions, HelpThatCannotBeWrittenFails) {
#ifdef _WIN32
  // The skip returns from the test, so on Windows the rest is compiled but not run.
  GTEST_SKIP() << "no full device here";
#endif
  TempDir dir;
  testing::RunOptions options{{"--help"}, "/dev/full", false};
  auto result = runProgram(HARVANE_BINARY, dir.path(), {}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "harvane: can't write standard output: No space left on device\n");
}

// HARVANE_NOW gives a run its clock: the banner, the history's stamp and
// the day the session counts for are that moment's, in the zone of TZ. A
// value that is not a time of the local clock stops the run before it
// reads or writes anything.
TEST(HarvaneOptions, HarvaneNowGivesTheRunItsClock) {
  // Refused rows each break one rule: no 29 February in 2026, a space for the T, hour 24, month
  // 13, a trailing Z, a moment before 1970. The empty value is refused too, because a variable
  // that is set but empty still counts as given and does not fall back to the real clock.
  struct Case {
    const char* tz;
    const char* now;
    const char* banner;    // nothing: refused
    // The stamp shows that TZ was applied: 23:59:59 on 29 February 2024 in EST5 is 04:59:59 UTC on
    // 1 March, which is 1709251200 + 17999 = 1709269199.
    std::uint32_t stamp;   // the history's, seconds since 1970 UTC
  } cases[] = {
      {"UTC0", "2026-03-04T18:40:12", "Harvane started at Wed Mar  4 18:40:12 2026\n\n", 1772649612},
      {"EST5", "2024-02-29T23:59:59", "Harvane started at Thu Feb 29 23:59:59 2024\n\n", 1709269199},
#ifndef _WIN32
      // An hour that summer time skips is taken as mktime takes it, an
      // hour on.
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-03-29T02:30:00", "Harvane started at Sun Mar 29 03:30:00 2026\n\n", 1774747800},
#endif
      {"UTC0", "2026-02-29T10:00:00", nullptr, 0},
      {"UTC0", "2026-03-04 18:40:12", nullptr, 0},
      {"UTC0", "2026-03-04T24:00:00", nullptr, 0},
      {"UTC0", "2026-13-01T00:00:00", nullptr, 0},
      {"UTC0", "2026-03-04T18:40:12Z", nullptr, 0},
      {"UTC0", "1969-12-31T23:59:59", nullptr, 0},
      {"UTC0", "", nullptr, 0},
      {"UTC0", "tomorrow\n", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    TempDir dir;
    dir.copyFrom(HARVANE_EXAMPLE_DIR);
    // The history is switched on because its entry holds the moment as a number, which the banner
    // gives only as local text.
    dir.write("harvane.toml", "[history]\nfile = \"history.dat\"\n");
    auto result = runProgram(HARVANE_BINARY, dir.path(),
                             {"PCBDAT=board.cfg", "PCBNODE=1", std::string("TZ=") + c.tz, std::string("HARVANE_NOW=") + c.now});
    // A null banner marks a row that must be refused.
    if (!c.banner) {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      // The program joins the raw value into its message and prints it through its console for
      // messages, so the value is expected in the form that platform::shown gives it. The row that
      // ends in a newline depends on this.
      EXPECT_EQ(result.err, "harvane: HARVANE_NOW is '" + platform::shown(c.now) +
                                "', not a time of the local clock YYYY-MM-DDTHH:MM:SS: nothing was read or recorded\n");
      EXPECT_FALSE(std::filesystem::exists(dir / "callerlog.dat"));
      // The checks below build a string from the banner, which must not be done with a null
      // pointer.
      continue;
    }
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.substr(0, std::string(c.banner).size()), c.banner);
    const auto entries = testing::historyEntries(testing::readWholeFile(dir / "history.dat"));
    // One run in a new directory leaves one entry. The assertion also keeps the next line from
    // indexing an empty list.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].stamp.recordedAt, c.stamp);
  }
}

TEST(LoggenOptions, ValuesJoinedOrApartHelpVersionAndUsageErrors) {
  // Several rows sit just past a bound: 3661 days against 3660, 65 nodes against 64, 1000.1 calls
  // against 1000. 0.25 is inside the range but not a whole number of tenths. 3660 days at 1000
  // calls are each allowed alone, but their product, 3660000, exceeds 200000.
  const testing::CommandLineCase cases[] = {
      {{"--version"}, 0, testing::versionStart("harvane-loggen"), ""},
      {{"-V"}, 0, testing::versionStart("harvane-loggen"), ""},
      {{"--help"}, 0, "Usage: harvane-loggen (--sessions N | --bytes B)", ""},
      {{"-h", "--sessions", "2"}, 0, "Usage: harvane-loggen (--sessions N | --bytes B)", ""},
      {{"--sessions"}, 2, "", "harvane-loggen: --sessions needs a value\nTry 'harvane-loggen --help'.\n"},
      {{"--sessions", "2", "-x"}, 2, "", "harvane-loggen: unknown argument '-x'\nTry 'harvane-loggen --help'.\n"},
      {{"--bytes=1X"}, 2, "", "harvane-loggen: expected a number, not '1X'\nTry 'harvane-loggen --help'.\n"},
      {{"--sessions=-3"}, 2, "", "harvane-loggen: expected a number, not '-3'\nTry 'harvane-loggen --help'.\n"},
      {{"--seed", "3"}, 2, "", "harvane-loggen: give one of --sessions and --bytes\nTry 'harvane-loggen --help'.\n"},
      {{"--sessions", "2", "--last-kind=chat"}, 2, "",
       "harvane-loggen: --last-kind is caller, incoming or mailrun\nTry 'harvane-loggen --help'.\n"},
      {{"--sessions", "0"}, 2, "", "harvane-loggen: --sessions must be at least 1, not '0'\nTry 'harvane-loggen --help'.\n"},
      {{"--bytes=0K"}, 2, "", "harvane-loggen: --bytes must be at least 1, not '0K'\nTry 'harvane-loggen --help'.\n"},
      {{"--sessions", "2", "--bytes", "1M"}, 2, "",
       "harvane-loggen: --sessions and --bytes exclude each other\nTry 'harvane-loggen --help'.\n"},
      {{"--sessions", "2", "--mix", "0:0:0"}, 2, "",
       "harvane-loggen: --mix needs at least one weight that is not 0, not '0:0:0'\nTry 'harvane-loggen --help'.\n"},
      {{"--history", "2", "--mix=0:00:0"}, 2, "",
       "harvane-loggen: --mix needs at least one weight that is not 0, not '0:00:0'\nTry 'harvane-loggen --help'.\n"},
      // Board mode's bounds: each session is a run of harvane.
      {{"--board", "b", "--days", "3661"}, 2, "",
       "harvane-loggen: --days needs a number of days from 1 to 3660\nTry 'harvane-loggen --help'.\n"},
      {{"--board", "b", "--nodes", "65"}, 2, "",
       "harvane-loggen: --nodes needs a number of nodes from 1 to 64\nTry 'harvane-loggen --help'.\n"},
      {{"--board", "b", "--calls", "0"}, 2, "",
       "harvane-loggen: --calls needs a number of sessions a day from 0.1 to 1000, in tenths, not '0'\n"
       "Try 'harvane-loggen --help'.\n"},
      {{"--board", "b", "--calls", "1000.1"}, 2, "",
       "harvane-loggen: --calls needs a number of sessions a day from 0.1 to 1000, in tenths, not '1000.1'\n"
       "Try 'harvane-loggen --help'.\n"},
      {{"--board", "b", "--calls", "0.25"}, 2, "",
       "harvane-loggen: --calls needs a number of sessions a day from 0.1 to 1000, in tenths, not '0.25'\n"
       "Try 'harvane-loggen --help'.\n"},
      {{"--board", "b", "--days", "3660", "--calls", "1000"}, 2, "",
       "harvane-loggen: --days times --calls is at most 200000 (each session is a run of harvane)\n"
       "Try 'harvane-loggen --help'.\n"},
      {{"--board", "b", "--history", "3"}, 2, "",
       "harvane-loggen: --board excludes --history, --sessions and --bytes\nTry 'harvane-loggen --help'.\n"},
      {{"--sessions", "2", "--calls", "3"}, 2, "",
       "harvane-loggen: --calls, --mail-nodes, --config and --harvane need --board\nTry 'harvane-loggen --help'.\n"},
  };
  // One directory serves all the runs below, since none of their checks looks at which files
  // exist.
  TempDir dir;
  for (const auto& c : cases) {
    testing::RunOptions options;
    options.args = c.args;
    auto result = runProgram(HARVANE_LOGGEN_BINARY, dir.path(), {}, options);
    testing::expectPrinted(c, result.status, result.out, result.err);
  }
  // These are malformed mixes, which get a different message from the well-formed but all-zero
  // ones above: trailing text, a negative weight, too few, too many, and a weight over 1000000.
  for (const std::string mix : {"1:2:3x", "-1:2:3", "1:2", "1:2:3:4", "4000000000:1:1"}) {
    testing::RunOptions options;
    // The mix is a separate argument, so "-1:2:3" must be taken as the value of --mix despite its
    // dash, not reported as an unknown argument.
    options.args = {"--sessions", "2", "--mix", mix};
    auto result = runProgram(HARVANE_LOGGEN_BINARY, dir.path(), {}, options);
    testing::expectPrinted({options.args, 2, "",
                            "harvane-loggen: --mix needs three whole numbers C:I:M, each at most 1000000, not '" + mix +
                                "'\nTry 'harvane-loggen --help'.\n"},
                           result.status, result.out, result.err);
  }

  // A value joined with '=' is the same value as one that follows.
  testing::RunOptions apart, joined;
  // Both command lines fix the same seed, so their outputs can be compared byte for byte.
  apart.args = {"--sessions", "5", "--seed", "9", "--mix", "1:1:1"};
  joined.args = {"--sessions=5", "--seed=9", "--mix=1:1:1"};
  // A weight of 0 leaves its kind out, and only it.
  testing::RunOptions callersOnly;
  // Twenty sessions give a kind whose weight is 0 many chances to turn up if the weight were not
  // respected.
  callersOnly.args = {"--sessions", "20", "--mix", "1:0:0"};
  const auto c = runProgram(HARVANE_LOGGEN_BINARY, dir.path(), {}, callersOnly);
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(c.out.find("Beginning"), std::string::npos);
  auto a = runProgram(HARVANE_LOGGEN_BINARY, dir.path(), {}, apart);
  auto j = runProgram(HARVANE_LOGGEN_BINARY, dir.path(), {}, joined);
  ASSERT_EQ(a.status, 0) << a.err;
  // Needed beside the next two checks, which an empty output would also pass: 0 is a multiple of
  // 64, and two empty outputs are equal.
  EXPECT_FALSE(a.out.empty());
  // The log is made of whole 64-byte records, so no partial record may end it.
  EXPECT_EQ(a.out.size() % 64, 0u);
  EXPECT_EQ(j.out, a.out);
  EXPECT_EQ(j.status, 0) << j.err;
}

}  // namespace
}  // namespace harvane
