// Runs the built program in a directory of its own, as a host's batch file
// does, and checks everything it prints and its exit status.
#include <gtest/gtest.h>

#include <regex>

#include "testsupport/fixtures.h"
#include "testsupport/program.h"

namespace harvane {
namespace {

using testing::kSeparator;
using testing::records;
using testing::runProgram;
using testing::TempDir;

std::string padded(std::string_view s) { return std::string(s) + std::string(62 - s.size(), ' '); }

// Splits off the banner, whose time is the clock's, and checks its form.
std::string afterBanner(const std::string& out) {
  static const std::regex banner(
      "Harvane started at (Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
      "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] "
      "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n\n");
  std::smatch m;
  if (!std::regex_search(out, m, banner, std::regex_constants::match_continuous)) {
    ADD_FAILURE() << "no banner in: " << out;
    return out;
  }
  return m.suffix();
}

std::string board(const std::string& base) {
  std::string out;
  for (int i = 1; i < 30; ++i) out += "setting " + std::to_string(i) + "\r\n";
  return out + base + "\r\n";
}

TEST(EndToEnd, SampleBoardReportsTheLastSessionOfEachNode) {
  TempDir dir;
  ASSERT_EQ(std::system(("cp -R " HARVANE_EXAMPLE_DIR "/. '" + dir.path() + "'").c_str()), 0);
  auto result = runProgram(HARVANE_BINARY, dir.path(), {"PCBDAT=pcboard.dat", "PCBNODE=1", "TZ=UTC"});
  EXPECT_EQ(result.status, 0) << result.out;
  const char* login = "12-22-26 (08:30) (1) ANNA LEE (28800) at: OSLO, NORWAY";
  const char* logoff = "12-22-26 (09:02) Off Normally";
  EXPECT_EQ(afterBanner(result.out),
            "Line: " + padded(login) + "Len: 8\nLen: 5\nLine: " + padded(logoff) + "Line: " +
                padded(logoff) +
                "Type 1\n"
                "Start Date 262212\n"
                "Start Time 510\n"
                "End Date 262212\n"
                "End Time 542\n"
                "User: ANNA LEE\n"
                "Location: OSLO, NORWAY\n"
                "Connect Rate 28800\n"
                "Disconnect: 1\n"
                "Security: 0\n"
                "Uploads: 0\n"
                "Upload Bytes: 0\n"
                "Downloads: 0\n"
                "Download Bytes: 0\n"
                "Chat: 0\n"
                "New User: 0\n"
                "Messages written: 0\n");
  EXPECT_EQ(result.err, "");
}

TEST(EndToEnd, ExitStatusTellsHowTheRunEnded) {
  TempDir dir;
  dir.write("board", board("log"));
  dir.write("log1", records({kSeparator, "12-22-26 (08:30) (1) NO BRACKETS", "12-22-26 (09:02) Off",
                             kSeparator}));
  struct Case {
    std::vector<std::string> env;
    int status;
    std::string output;
  } cases[] = {
      {{}, 0, "Environment variable 'pcbdat' not set\n"},
      {{"PCBDAT=board"}, 0, "Environment variable 'pcbnode' not set\n"},
      {{"PCBDAT=nothing", "PCBNODE=1"}, 1, "Can't open nothing\n"},
      {{"PCBDAT=board", "PCBNODE=2"}, 1, "Can't open callerlog: log2\n"},
      {{"PCBDAT=board", "PCBNODE=1"}, 3,
       "Line: " + padded("12-22-26 (08:30) (1) NO BRACKETS") + "Illegal Login Line\n"},
  };
  for (const auto& c : cases) {
    auto result = runProgram(HARVANE_BINARY, dir.path(), c.env);
    EXPECT_EQ(result.status, c.status) << c.output;
    EXPECT_EQ(afterBanner(result.out), c.output);
  }
}

TEST(EndToEnd, FailsWhenStandardOutputCannotBeWritten) {
  TempDir dir;
  dir.write("board", board("log"));
  dir.write("log1", records({kSeparator, "12-22-26 (08:30) (1) A (1) at: B", "12-22-26 (09:02) Off",
                             kSeparator}));
  auto result = runProgram(HARVANE_BINARY, dir.path(), {"PCBDAT=board", "PCBNODE=1"}, "/dev/full");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "harvane: can't write standard output: No space left on device\n");
}

}  // namespace
}  // namespace harvane
