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
  struct Case {
    const char* node;
    const char* login;
    const char* lengths;
    const char* logoff;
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
                             {"PCBDAT=pcboard.dat", std::string("PCBNODE=") + c.node, "TZ=UTC"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(afterBanner(result.out), "Line: " + padded(c.login) + c.lengths + "Line: " +
                                           padded(c.logoff) + "Line: " + padded(c.logoff) + c.report);
    EXPECT_EQ(result.err, "");
  }
}

TEST(EndToEnd, MailFileLinesCountRealFilesWithTheirSizes) {
  TempDir dir;
  dir.write("board", board("LOGS/NODE"));
  ASSERT_EQ(std::system(("mkdir -p '" + dir / "LOGS" + "' '" + dir / "IN" + "' '" + dir / "OUT" + "'").c_str()), 0);
  dir.write("IN/NEWS.ZIP", std::string(1000, 'n'));
  dir.write("IN/0001.pkt", std::string(500, 'p'));
  dir.write("OUT/LIST.TXT", std::string(4321, 'l'));
  dir.write("LOGS/NODE7",
            records({kSeparator, "12-22-26 (01:00) Beginning incoming mail transfer.",
                     "      Connected to FIDO POINT 2:201/330.7", "      EMSI City: Narvik",
                     "      C:IN\\NEWS.ZIP received.", "      IN\\0001.pkt received.",
                     "      IN\\GONE.ZIP received.", "      OUT\\LIST.TXT sent.",
                     "12-22-26 (01:02) Mail transfer complete", kSeparator}));
  auto result = runProgram(HARVANE_BINARY, dir.path(), {"PCBDAT=board", "PCBNODE=7"});
  EXPECT_EQ(result.status, 0) << result.out;
  std::string out = afterBanner(result.out);
  EXPECT_EQ(out.substr(out.find("Type ")),
            "Type 2\nStart Date 262212\nStart Time 60\nEnd Date 262212\nEnd Time 62\n"
            "User: FIDO POINT 2:201/330.7\nLocation: Narvik\nConnect Rate 0\nDisconnect: 1\n"
            "Security: 0\nUploads: 1\nUpload Bytes: 1000\nDownloads: 1\nDownload Bytes: 4321\n"
            "Chat: 0\nNew User: 0\nMessages written: 0\n");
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
