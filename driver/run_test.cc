/*
 * Runs harvane::driver::run on an in-memory disk and compares the exit status, both output streams
 * and the files left behind. A test puts a caller log on the disk, calls runNode or runWith, and
 * then reads `output` and `errors`. The disk lasts through a test, so a later run meets the
 * callerlog.dat and the spool of an earlier one. The clock is a parameter and the zone is set
 * first, which keeps the expected texts constant. timeText is tested directly at the end.
 */
#include "driver/run.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/memory_file.h"
#include "stats/spool.h"
#include "testsupport/board.h"
#include "testsupport/stats_file.h"
#include "testsupport/capture.h"
#include "testsupport/clock.h"
#include "testsupport/fixtures.h"

namespace harvane::driver {
namespace {

using testing::kSeparator;
using testing::padded;
using testing::records;

constexpr std::time_t kNow = 1797908854;  // Tue Dec 22 03:07:34 2026 UTC
const std::string kBoard = "/srv/bbs/" + testing::kBoardFile;
// timeText ends with its own line end, so the second one here is the blank line after the banner.
// The text holds for kNow in UTC only.
const std::string kBanner = "Harvane started at Tue Dec 22 03:07:34 2026\n\n";

// The report gives these times as minutes of the day: 02:40 is 2 * 60 + 40 = 160, and 03:05 is
// 185. It gives the date 12-22-26 as 262212: year, day, month.
const char* kCallerLogin = "12-22-26 (02:40) Node(1) ANNA LEE (28800) at: OSLO, NORWAY";
const char* kCallerLogoff = "12-22-26 (03:05) Off Normally";

class RunTest : public ::testing::Test {
 protected:
  // Also called by hand in the middle of a test that replaces `fs`, so it must set up all that a
  // fresh disk needs.
  void SetUp() override {
    testing::setTimeZone("UTC0");
    // The path is the base of the caller log names: a run appends its node number, so node 1 reads
    // /srv/bbs/CALLER1.
    fs.put(kBoard, testing::boardFile("/srv/bbs/CALLER", "\n"));
  }

  // Performs one run and keeps what it printed. The lock wait is zero, so a run that finds
  // callerlog.dat busy gives up at once instead of holding up the test for the default ten
  // seconds.
  int runWith(std::optional<std::string> pcbdat, std::optional<std::string> pcbnode, std::time_t now = kNow) {
    testing::Capture out, err;
    int status = run(Environment{std::move(pcbdat), std::move(pcbnode)}, now, fs, out.file(), err.file(),
                     Settings{"callerlog.dat", std::chrono::milliseconds(0)});
    // Replaces the text of the run before, so a test that compares two runs must copy it first.
    output = out.text();
    errors = err.text();
    return status;
  }
  int runNode(const std::string& node) { return runWith(kBoard, node); }

  platform::MemoryFileSystem fs;
  std::string output;
  std::string errors;
};

// Status 0 here does not mean that a session was recorded. With both variables missing, pcbdat is
// the one named, so it is checked first.
TEST_F(RunTest, MissingEnvironmentEndsTheRunWithStatusZero) {
  EXPECT_EQ(runWith(std::nullopt, "1"), 0);
  EXPECT_EQ(output, kBanner + "Environment variable 'pcbdat' not set\n");
  EXPECT_EQ(runWith(kBoard, std::nullopt), 0);
  EXPECT_EQ(output, kBanner + "Environment variable 'pcbnode' not set\n");
  EXPECT_EQ(runWith(std::nullopt, std::nullopt), 0);
  EXPECT_EQ(output, kBanner + "Environment variable 'pcbdat' not set\n");
}

// Numbers wrap to 16 bits: 70000 - 65536 = 4464, and 32768 becomes -32768. Text without a number
// gives 0, and "  12x" gives 12 from its leading digits. Leading blanks and a plus sign alone, as
// in " +7", draw no note. No caller log exists on the disk, so each run ends with status 1 and
// shows the name it built.
TEST_F(RunTest, NodeNumberNamesTheCallerLog) {
  // A value that is not a node number is read as the host reads it, with
  // a note on standard error; standard output stays as it was.
  struct Case {
    std::string pcbnode;
    std::string logName;
    bool noted;
  } cases[] = {
      {"3", "/srv/bbs/CALLER3", false},         {"abc", "/srv/bbs/CALLER0", true},
      {"70000", "/srv/bbs/CALLER4464", true},   {"  12x", "/srv/bbs/CALLER12", true},
      {"-1", "/srv/bbs/CALLER-1", false},       {"", "/srv/bbs/CALLER0", true},
      {"32768", "/srv/bbs/CALLER-32768", true}, {" +7", "/srv/bbs/CALLER7", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runNode(c.pcbnode), 1);
    EXPECT_EQ(output, kBanner + "Can't open callerlog: " + c.logName + "\n") << c.pcbnode;
    // The expected node is what follows the base in the log name, for example "4464" from
    // "/srv/bbs/CALLER4464".
    const std::string node = c.logName.substr(std::string("/srv/bbs/CALLER").size());
    const std::string note = "harvane: PCBNODE is '" + c.pcbnode +
                             "', not a node number from -32768 to 32767: taken as node " + node + "\n";
    // The note about the node comes before the reason the log could not be opened.
    EXPECT_EQ(errors, (c.noted ? note : "") + "harvane: the caller log " + c.logName +
                          ": No such file or directory\n")
        << c.pcbnode;
  }
}

// Standard output keeps the short message, and the system's reason goes to standard error alone.
TEST_F(RunTest, AMissingBoardConfigurationIsNamedWithItsReason) {
  EXPECT_EQ(runWith("/srv/bbs/NOBOARD", "1"), 1);
  EXPECT_EQ(output, kBanner + "Can't open /srv/bbs/NOBOARD\n");
  EXPECT_EQ(errors, "harvane: the board configuration /srv/bbs/NOBOARD: No such file or directory\n");
}

// With an empty base the log name is just "5", a relative path, not a file in the board's
// directory.
TEST_F(RunTest, EmptyBaseGivesTheNodeNumberAlone) {
  fs.put(kBoard, testing::boardFile("", "\n"));
  EXPECT_EQ(runNode("5"), 1);
  EXPECT_EQ(output, kBanner + "Can't open callerlog: 5\n");
}

// A variable that is set but empty is not treated as missing: the run tries the empty path and
// ends with status 1, not 0.
TEST_F(RunTest, ABoardConfigThatCannotBeOpenedEndsTheRun) {
  EXPECT_EQ(runWith("", "1"), 1);
  EXPECT_EQ(output, kBanner + "Can't open \n");
}

// The log holds two sessions. The mail transfer before the second separator must leave no mark on
// the trace or the report, as only the last session is read.
TEST_F(RunTest, CallerSessionPrintsTraceAndReport) {
  fs.put("/srv/bbs/CALLER1", records({kSeparator, "12-21-26 (23:00) Beginning incoming mail transfer.",
                                  "12-21-26 (23:01) Done", kSeparator, kCallerLogin,
                                  "      Message Left: to SYSOP", kCallerLogoff, kSeparator}));
  EXPECT_EQ(runNode("1"), 0);
  EXPECT_EQ(output, kBanner + "Line: " + padded(kCallerLogin) + "Len: 8\nLen: 5\n" + "Line: " +
                        padded(kCallerLogoff) + "Line: " + padded(kCallerLogoff) +
                        "Type 1\n"
                        "Start Date 262212\n"
                        "Start Time 160\n"
                        "End Date 262212\n"
                        "End Time 185\n"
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
                        "Messages written: 1\n");
}

TEST_F(RunTest, MailSessionTraceSharesOneLineWithTheTypeLine) {
  const char* login = "12-22-26 (01:00) Beginning incoming mail transfer.";
  const char* logoff = "12-22-26 (01:02) Carrier lost";
  fs.put("/srv/bbs/CALLER2", records({kSeparator, login, logoff, kSeparator}));
  EXPECT_EQ(runNode("2"), 0);
  std::string line = "Line: " + padded(login) + "Line: " + padded(logoff) + "Line: " + padded(logoff) +
                     "Type 2\n";
  // Compares just the start of the output, up to the end of the type line; the fields that matter
  // for a mail session are checked next.
  EXPECT_EQ(output.substr(0, kBanner.size() + line.size()), kBanner + line);
  // This login names no user, place or rate, so those fields stay empty or 0. "Carrier lost" gives
  // disconnect 1, the same value as "Off Normally".
  EXPECT_NE(output.find("\nUser: \nLocation: \nConnect Rate 0\nDisconnect: 1\n"), std::string::npos);
}

TEST_F(RunTest, ActivityRecordsReachTheParsersAsTheReaderHandsThemOver) {
  // A mail session whose last activity record is followed by the log-off
  // record: file lines name files of the in-memory disk.
  fs.put(platform::nativePath("C:IN\\NEWS.ZIP"), std::string(1000, 'n'));
  fs.put(platform::nativePath("OUT\\REPLY.ZIP"), std::string(300, 'r'));
  // This received file exists, yet the report counts one upload of 1000 bytes, which is NEWS.ZIP
  // alone: the .PKT file is left out. X.ZIP is not on the disk and is left out too, so downloads
  // are one file of 300 bytes.
  fs.put(platform::nativePath("IN\\0001.PKT"), std::string(50, 'p'));
  fs.put("/srv/bbs/CALLER4",
         records({kSeparator, "12-22-26 (01:00) Beginning mail run with 2:201/330",
                  "      Connected to THE NORTHERN HUB", "      EMSI City: Tromso",
                  "      C:IN\\NEWS.ZIP received.", "      IN\\0001.PKT received.",
                  "      OUT\\REPLY.ZIP sent.", "      D:\\NOWHERE\\X.ZIP sent.",
                  "      Message Left: to SYSOP", "      Caller Security: 110",
                  "12-22-26 (01:04) Mail run complete", kSeparator}));
  EXPECT_EQ(runNode("4"), 0);
  // Cuts off the banner and the trace, which this test does not check.
  std::string report = output.substr(output.find("Type "));
  EXPECT_EQ(report,
            "Type 3\n"
            "Start Date 262212\n"
            "Start Time 60\n"
            "End Date 262212\n"
            "End Time 64\n"
            "User: THE NORTHERN HUB\n"
            "Location: Tromso\n"
            "Connect Rate 0\n"
            "Disconnect: 1\n"
            "Security: 110\n"
            "Uploads: 1\n"
            "Upload Bytes: 1000\n"
            "Downloads: 1\n"
            "Download Bytes: 300\n"
            "Chat: 0\n"
            "New User: 0\n"
            "Messages written: 1\n");
}

TEST_F(RunTest, IllegalLoginLineEndsWithStatusThreeAndNoReport) {
  const char* login = "12-22-26 (02:40) Node(1) NO RATE HERE";
  fs.put("/srv/bbs/CALLER1", records({kSeparator, login, kCallerLogoff, kSeparator}));
  EXPECT_EQ(runNode("1"), 3);
  EXPECT_EQ(output, kBanner + "Line: " + padded(login) + "Illegal Login Line\n");
  EXPECT_FALSE(fs.exists("callerlog.dat")) << "the statistics file is not touched";
  // Records are 64 bytes long. The separator is record 1 at bytes 0 to 63, so the search for the
  // login starts at record 2, byte 64.
  EXPECT_EQ(errors,
            "harvane: /srv/bbs/CALLER1: the login record of the last session (the first record from record 2, "
            "byte 64, that does not begin with a blank) is not \"MM-DD-YY (HH:MM) (NODE) NAME (RATE) at: PLACE\": "
            "a \"(\" or \")\" is missing\n");
}

TEST_F(RunTest, CompletedRunRecordsTheSessionBeforeTheReport) {
  fs.put("/srv/bbs/CALLER1", records({kSeparator, kCallerLogin, kCallerLogoff, kSeparator}));
  EXPECT_EQ(runNode("1"), 0);
  // The file has its full size from the first session on: 364 bytes, then 1001 slots of 132 bytes,
  // 364 + 132132 = 132496.
  EXPECT_EQ(fs.contents("callerlog.dat").size(), 132496u);
  // The added session has the same text as the first; its place in the log is what sets it apart,
  // and it must count as a second one.
  fs.put("/srv/bbs/CALLER1", records({kSeparator, kCallerLogin, kCallerLogoff, kSeparator, kCallerLogin,
                                      kCallerLogoff, kSeparator}));
  EXPECT_EQ(runNode("1"), 0);
  // The header is three little-endian 32-bit numbers: newest slot 1, oldest slot 0, last slot 1000
  // (0x3e8, stored as e8 03). The length 12 is given because the text holds zero bytes, at which
  // the string would otherwise end.
  EXPECT_EQ(fs.contents("callerlog.dat").substr(0, 12), std::string("\1\0\0\0\0\0\0\0\xe8\3\0\0", 12));
  EXPECT_EQ(errors, "");
}

// A host that runs Harvane again on an unchanged caller log (after a
// failure it could not tell from a lost session) must not count the
// session twice.
TEST_F(RunTest, RepeatedRunOnAnUnchangedLogCountsTheSessionOnce) {
  fs.put("/srv/bbs/CALLER1", records({kSeparator, kCallerLogin, kCallerLogoff, kSeparator}));
  ASSERT_EQ(runNode("1"), 0);
  const std::string once = fs.contents("callerlog.dat");
  const std::string firstOutput = output;
  EXPECT_EQ(runNode("1"), 0);
  // Compares all bytes, so a changed time stamp would fail here as well as a changed count.
  EXPECT_EQ(fs.contents("callerlog.dat"), once) << "untouched";
  EXPECT_EQ(output, firstOutput) << "the trace and the report as always";
  EXPECT_EQ(errors, "harvane: session already recorded (slot 0)\n");
}

TEST_F(RunTest, StatisticsFileFailureEndsTheRunWithoutReport) {
  fs.put("/srv/bbs/CALLER1", records({kSeparator, kCallerLogin, kCallerLogoff, kSeparator}));
  record::StatsBlock damaged;
  // A last slot of -1 is impossible for a ring that starts at slot 0. The run must refuse the file
  // rather than repair or replace it.
  damaged.header.lastSlot = -1;
  fs.put("callerlog.dat", testing::bytesOf(damaged));
  EXPECT_EQ(runNode("1"), 1);
  const std::string message = "callerlog.dat: damaged header (newestSlot 0, oldestSlot 0, lastSlot -1), left untouched\n";
  // The sizes are unsigned: if the output were shorter than the message, the subtraction below
  // would wrap, so the test stops here first.
  ASSERT_GE(output.size(), message.size());
  EXPECT_EQ(output.substr(output.size() - message.size()), message);
  EXPECT_EQ(output.find("Type "), std::string::npos);
  EXPECT_EQ(fs.contents("callerlog.dat"), testing::bytesOf(damaged));
}

// A node that cannot have the statistics file in time keeps its session in
// its spool and reports as usual; its next run enters it first, with the
// spooled run's time, and removes the spool.
TEST_F(RunTest, SessionOfABusyFileWaitsInTheSpoolForTheNextRun) {
  fs.put("/srv/bbs/CALLER1", records({kSeparator, kCallerLogin, kCallerLogoff, kSeparator}));
  ASSERT_EQ(runNode("1"), 0);
  const std::string created = fs.contents("callerlog.dat");
  const std::string second = records({kSeparator, "12-22-26 (04:00) Node(1) BO BERG (9600) at: BERGEN",
                                      "12-22-26 (04:30) Off Normally", kSeparator});
  fs.put("/srv/bbs/CALLER1", second);
  // Acts as another run that holds the file. With a lock wait of zero the next run spools its
  // session immediately.
  fs.holdLock("callerlog.dat", true);
  EXPECT_EQ(runWith(kBoard, "1", kNow + 3600), 0);
  EXPECT_NE(output.find("User: BO BERG\n"), std::string::npos) << output;
  EXPECT_EQ(errors,
            "harvane: callerlog.dat: lock failed: still in use by another run; the session waits in "
            "callerlog.dat.node1.spool for the next run\n");
  EXPECT_EQ(fs.contents("callerlog.dat"), created);
  EXPECT_EQ(fs.contents("callerlog.dat.node1.spool").size(), 140u);
  fs.holdLock("callerlog.dat", false);

  // The log grows instead of being replaced. Its last session is now CY DAHL's, so BO BERG's can
  // reach callerlog.dat through the spool alone.
  fs.put("/srv/bbs/CALLER1", second + records({"12-22-26 (05:00) Node(1) CY DAHL (9600) at: OSLO",
                                               "12-22-26 (05:30) Off Normally", kSeparator}));
  EXPECT_EQ(runWith(kBoard, "1", kNow + 7200), 0);
  EXPECT_EQ(errors, "");
  EXPECT_FALSE(fs.exists("callerlog.dat.node1.spool"));
  const std::string after = fs.contents("callerlog.dat");
  // Three sessions fill slots 0 to 2. BO BERG in slot 1 and CY DAHL in slot 2 show that the spool
  // was entered before the run's own session.
  EXPECT_EQ(testing::blockOf(after).header, (record::StatsHeader{2, 0, 1000}));
  EXPECT_EQ(testing::blockOf(after).callersToday.calls, 3);
  EXPECT_EQ(record::textOf(testing::slotOf(after, 1).userName), "BO BERG");
  EXPECT_EQ(record::textOf(testing::slotOf(after, 2).userName), "CY DAHL");
  EXPECT_EQ(testing::blockOf(after).callersToday.stamp, kNow + 7200);
}

// A spool that cannot be used (here a directory at its name) keeps no
// run of its node from recording its session: the run that holds
// callerlog.dat, and the run that finds it busy, each record or spool the
// session, set the spool aside, name it and end with status 4; the run after
// them goes on as if nothing had happened.
TEST_F(RunTest, SpoolThatCannotBeReadIsSetAsideAndTheSessionRecorded) {
  const std::string spool = "callerlog.dat.node1.spool";
  for (bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "callerlog.dat busy" : "callerlog.dat held");
    // Each pass needs an empty disk, or the files of the first pass would change the slots and
    // notes of the second.
    fs = platform::MemoryFileSystem();
    SetUp();
    fs.put("/srv/bbs/CALLER1", records({kSeparator, kCallerLogin, kCallerLogoff, kSeparator}));
    ASSERT_EQ(runWith(kBoard, "1", kNow - 60), 0);
    fs.put("/srv/bbs/CALLER1", records({kSeparator, "12-22-26 (04:00) Node(1) BO BERG (9600) at: BERGEN",
                                        "12-22-26 (04:30) Off Normally", kSeparator}));
    // A directory at the spool's name makes opening it fail with "Is a directory".
    fs.putDirectory(spool);
    fs.holdLock("callerlog.dat", busy);
    // Status 4 is kStatusExtensionFailed: the session is kept and the report printed, but the
    // spool could not be used.
    EXPECT_EQ(runNode("1"), 4) << errors;
    EXPECT_NE(output.find("User: BO BERG\n"), std::string::npos) << output;
    const std::string aside = spool + ".aside-" + std::to_string(kNow);
    // When the file is busy, the directory must be moved away first, because the new spool is then
    // written under the same name.
    if (busy) {
      EXPECT_EQ(errors, "harvane: " + spool + ": open failed: Is a directory; set aside as " + aside +
                            "\nharvane: callerlog.dat: lock failed: still in use by another run; the session waits "
                            "in " + spool + " for the next run\n");
      EXPECT_EQ(fs.contents(spool).size(), 140u);
    } else {
      EXPECT_EQ(errors, "harvane: " + spool + ": open failed: Is a directory; its sessions are not entered, and it "
                            "is set aside as " + aside + "\n");
      EXPECT_EQ(record::textOf(testing::slotOf(fs.contents("callerlog.dat"), 1).userName), "BO BERG");
      EXPECT_FALSE(fs.exists(spool));
    }
    EXPECT_TRUE(fs.exists(aside));
    fs.holdLock("callerlog.dat", false);
    // Both passes end alike. After the held pass the session is already in slot 1; after the busy
    // pass this run first enters it there from the spool, then finds its own log's session
    // recorded.
    EXPECT_EQ(runWith(kBoard, "1", kNow + 60), 0) << errors;
    EXPECT_EQ(errors, "harvane: session already recorded (slot 1)\n");
    EXPECT_EQ(record::textOf(testing::slotOf(fs.contents("callerlog.dat"), 1).userName), "BO BERG");
    EXPECT_FALSE(fs.exists(spool));
  }
}

// A spooled session of a day that callerlog.dat no longer holds is kept in
// the ring, in no day's totals, and the run says so.
TEST_F(RunTest, SpooledSessionOfADayGoneIsNamedAndKeptInTheRing) {
  fs.put("/srv/bbs/CALLER1", records({kSeparator, kCallerLogin, kCallerLogoff, kSeparator}));
  ASSERT_EQ(runWith(kBoard, "1", kNow - 60), 0);
  record::SessionRecord waited = testing::slotOf(fs.contents("callerlog.dat"), 0);
  // Without a different start in the log, the copy would be taken for the session already in slot
  // 0.
  waited.logStart += 1000;  // a session of its own
  // Three days of 86400 seconds before kNow is Sat Dec 19 03:07:34 2026, older than both today and
  // the previous day.
  stats::spoolSession(fs, "callerlog.dat.node1.spool", {waited, static_cast<std::uint32_t>(kNow - 3 * 86400)});
  fs.put("/srv/bbs/CALLER1", records({kSeparator, "12-22-26 (04:00) Node(1) BO BERG (9600) at: BERGEN",
                                      "12-22-26 (04:30) Off Normally", kSeparator}));
  EXPECT_EQ(runNode("1"), 0);
  EXPECT_EQ(errors,
            "harvane: the session spooled at Sat Dec 19 03:07:34 2026 is of a day callerlog.dat no longer holds: "
            "it is in the ring, in no day's totals\n");
  const std::string after = fs.contents("callerlog.dat");
  // The ring holds three sessions, slots 0 to 2, while today's total is 2 and the previous day's
  // 0: the spooled one is in neither.
  EXPECT_EQ(testing::blockOf(after).header, (record::StatsHeader{2, 0, 1000}));
  EXPECT_EQ(testing::blockOf(after).callersToday.calls, 2);
  EXPECT_EQ(testing::blockOf(after).callersPreviousDay.calls, 0);
}

// The first log has no separator before its session, and the second has no log-off record between
// the login and the closing separator.
TEST_F(RunTest, CallerLogErrorsEndTheRunWithStatusOne) {
  struct Case {
    std::string log;
    std::string message;
  } cases[] = {
      {records({kCallerLogin, kCallerLogoff, kSeparator}), "Seek error\n"},
      {records({kSeparator, kCallerLogin, kSeparator}), "Caller log ends before the log-off record\n"},
  };
  for (const auto& c : cases) {
    fs.put("/srv/bbs/CALLER1", c.log);
    EXPECT_EQ(runNode("1"), 1);
    EXPECT_EQ(output.substr(0, kBanner.size()), kBanner);
    EXPECT_EQ(output.substr(output.size() - c.message.size()), c.message);
    EXPECT_EQ(output.find("Type "), std::string::npos) << "no report after an error";
  }
}

TEST(TimeText, IsTheTwentyFiveCharacterLocalTime) {
  testing::setTimeZone("UTC0");
  EXPECT_EQ(timeText(kNow), "Tue Dec 22 03:07:34 2026\n");
  // A one-digit day is padded with a blank, which keeps the text at 25 characters, line end
  // included.
  EXPECT_EQ(timeText(857534400), "Wed Mar  5 04:00:00 1997\n");
  // In this notation the sign is reversed: CET-1 is one hour ahead of UTC, so 04:00 becomes 05:00.
  testing::setTimeZone("CET-1");
  EXPECT_EQ(timeText(857534400), "Wed Mar  5 05:00:00 1997\n") << "local time, not UTC";
  testing::setTimeZone("UTC0");
}

}  // namespace
}  // namespace harvane::driver
