// The command lines of harvane and harvane-loggen, run as real programs:
// what --help and --version print, that harvane then neither reads its
// environment nor touches a file, and that it ignores every other argument.
#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/command_line.h"
#include "testsupport/program.h"

namespace harvane {
namespace {

using testing::runProgram;
using testing::TempDir;

TEST(HarvaneOptions, HelpAndVersionPrintAndTouchNothingOtherArgumentsAreIgnored) {
  const std::string help = "Usage: harvane\n";
  const std::string version = testing::versionStart("harvane");
  const std::string run = "Harvane started at ";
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
    TempDir dir;
    dir.copySampleBoard(HARVANE_EXAMPLE_DIR, HARVANE_TEMPLATES_DIR);
    testing::RunOptions options;
    options.args = c.args;
    // A board that a real run reports and records.
    auto result = runProgram(HARVANE_BINARY, dir.path(), {"PCBDAT=board.cfg", "PCBNODE=1"}, options);
    testing::expectPrinted(c, result.status, result.out, result.err);
    bool ran = c.outStart == run;
    EXPECT_EQ(result.out.find("Type 1\nStart Date 262212\n") != std::string::npos, ran) << result.out;
    EXPECT_EQ(std::filesystem::exists(dir / "callerlog.dat"), ran) << ::testing::PrintToString(c.args);
  }
}

TEST(HarvaneOptions, HelpThatCannotBeWrittenFails) {
#ifdef _WIN32
  GTEST_SKIP() << "no full device here";
#endif
  TempDir dir;
  testing::RunOptions options{{"--help"}, "/dev/full", false};
  auto result = runProgram(HARVANE_BINARY, dir.path(), {}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "harvane: can't write standard output: No space left on device\n");
}

TEST(LoggenOptions, ValuesJoinedOrApartHelpVersionAndUsageErrors) {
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
  };
  TempDir dir;
  for (const auto& c : cases) {
    testing::RunOptions options;
    options.args = c.args;
    auto result = runProgram(HARVANE_LOGGEN_BINARY, dir.path(), {}, options);
    testing::expectPrinted(c, result.status, result.out, result.err);
  }
  for (const std::string mix : {"1:2:3x", "-1:2:3", "1:2", "1:2:3:4", "4000000000:1:1"}) {
    testing::RunOptions options;
    options.args = {"--sessions", "2", "--mix", mix};
    auto result = runProgram(HARVANE_LOGGEN_BINARY, dir.path(), {}, options);
    testing::expectPrinted({options.args, 2, "",
                            "harvane-loggen: --mix needs three whole numbers C:I:M, each at most 1000000, not '" + mix +
                                "'\nTry 'harvane-loggen --help'.\n"},
                           result.status, result.out, result.err);
  }

  // A value joined with '=' is the same value as one that follows.
  testing::RunOptions apart, joined;
  apart.args = {"--sessions", "5", "--seed", "9", "--mix", "1:1:1"};
  joined.args = {"--sessions=5", "--seed=9", "--mix=1:1:1"};
  // A weight of 0 leaves its kind out, and only it.
  testing::RunOptions callersOnly;
  callersOnly.args = {"--sessions", "20", "--mix", "1:0:0"};
  const auto c = runProgram(HARVANE_LOGGEN_BINARY, dir.path(), {}, callersOnly);
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(c.out.find("Beginning"), std::string::npos);
  auto a = runProgram(HARVANE_LOGGEN_BINARY, dir.path(), {}, apart);
  auto j = runProgram(HARVANE_LOGGEN_BINARY, dir.path(), {}, joined);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_FALSE(a.out.empty());
  EXPECT_EQ(a.out.size() % 64, 0u);
  EXPECT_EQ(j.out, a.out);
  EXPECT_EQ(j.status, 0) << j.err;
}

}  // namespace
}  // namespace harvane
