// The real program with and without harvane.toml, in a directory of its
// own: what it touches, and what a hostile path in the file does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "testsupport/banner.h"
#include "testsupport/board.h"
#include "testsupport/history.h"
#include "testsupport/program.h"
#include "testsupport/fixtures.h"
#include "testsupport/records.h"
#include "testsupport/stats_file.h"

namespace harvane {
namespace {

using testing::kSeparator;
using testing::records;
using testing::runProgram;
using testing::TempDir;

const std::vector<std::string> kEnv = {"PCBDAT=" + testing::kBoardFile, "PCBNODE=1", "TZ=UTC"};
const std::string kLog = records({kSeparator, "12-22-26 (10:00) (1) ANNA LEE (9600) at: OSLO",
                                  "12-22-26 (11:00) Off Normally", kSeparator});

std::set<std::string> filesIn(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
    names.insert(std::filesystem::relative(e.path(), dir.path()).generic_string());
  }
  return names;
}

void prepare(const TempDir& dir) {
  dir.write(testing::kBoardFile, testing::boardFile("LOG"));
  dir.write("LOG1", kLog);
}

TEST(Extensions, WithoutHarvaneTomlARunWritesCallerlogDatAlone) {
  TempDir dir;
  prepare(dir);
  const auto before = filesIn(dir);
  for (int run = 0; run < 2; ++run) {
    const auto r = runProgram(HARVANE_BINARY, dir.path(), kEnv);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  auto expected = before;
  expected.insert("callerlog.dat");
  EXPECT_EQ(filesIn(dir), expected);
}

TEST(Extensions, AHistoryKeepsEverySessionOnce) {
  TempDir dir;
  prepare(dir);
  dir.makeDirectory("kept");
  // An absolute path is the sysop's own choice, taken as it stands.
  dir.write("harvane.toml", "[history]\nfile = \"" + (dir / "kept/history.dat") + "\"\n");
  const auto first = runProgram(HARVANE_BINARY, dir.path(), kEnv);
  EXPECT_EQ(first.status, 0) << first.err;
  const auto again = runProgram(HARVANE_BINARY, dir.path(), kEnv);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(testing::afterBanner(again.out), testing::afterBanner(first.out));
  const std::string history = testing::readWholeFile(dir / "kept/history.dat");
  EXPECT_EQ(testing::historyEntries(history).size(), 1u);
  EXPECT_TRUE(testing::historyKeepsUpWithRing(history, testing::readWholeFile(dir / "callerlog.dat")));
}

// A path that cannot be a history: the session is recorded and reported
// as ever, standard error says why the history is not, status 4.
TEST(Extensions, AHistoryPathThatCannotBeWrittenCostsTheSessionNothing) {
  TempDir plain;
  prepare(plain);
  const auto without = runProgram(HARVANE_BINARY, plain.path(), kEnv);
  ASSERT_EQ(without.status, 0);

  struct Case {
    const char* what;
    std::string file;
    std::string message;  // in standard error; the system's reasons are its own words
  };
  std::vector<Case> cases = {
      {"a directory", "kept", "harvane: kept: open failed: "},
      {"a missing directory", "nowhere/history.dat", "harvane: nowhere/history.dat: open failed: "},
      {"a file that is not a history", "notes.txt", "harvane: notes.txt: not a Harvane history file, left untouched"},
      // The run that enters a node's spool removes it; an empty caller log is a new history's start.
      {"a node's spool", "callerlog.dat.node2.spool",
       "harvane: callerlog.dat.node2.spool: not written as the history: it names a node's spool"},
      {"the board configuration", testing::kBoardFile,
       "harvane: " + testing::kBoardFile + ": not written as the history: it names the board configuration " +
           testing::kBoardFile},
#ifndef _WIN32
      {"a FIFO", "fifo", "harvane: fifo: open failed: not a regular file\n"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    prepare(dir);
    dir.makeDirectory("kept");
    dir.write("notes.txt", "Harvane's notes\n");
#ifndef _WIN32
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
#endif
    dir.write("harvane.toml", "[history]\nfile = \"" + c.file + "\"\n");
    const auto r = runProgram(HARVANE_BINARY, dir.path(), kEnv);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(testing::afterBanner(r.out), testing::afterBanner(without.out)) << "the report as ever";
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(testing::sameRing(testing::readWholeFile(dir / "callerlog.dat"),
                                  testing::readWholeFile(plain / "callerlog.dat")));
  }
}

#ifndef _WIN32
// A history that has reached the user's file size limit fails its append
// like a full disk: the session recorded and reported, status 4, and the
// run not ended by the system's signal.
TEST(Extensions, AHistoryAtTheFileSizeLimitCostsTheSessionNothing) {
  TempDir dir;
  prepare(dir);
  dir.write("harvane.toml", "[history]\nfile = \"history.dat\"\n");
  ASSERT_EQ(runProgram(HARVANE_BINARY, dir.path(), kEnv).status, 0);
  const auto first = testing::historyEntries(testing::readWholeFile(dir / "history.dat"));
  ASSERT_EQ(first.size(), 1u);
  // Longer than callerlog.dat: writes at offsets beyond the limit fail, in place or not.
  const std::string history = testing::historyFileOf(std::vector<record::HistoryEntry>(1000, first.front()));
  dir.write("history.dat", history);
  dir.write("LOG1", records({kSeparator, "12-22-26 (12:00) (1) ANNA LEE (9600) at: OSLO",
                             "12-22-26 (12:30) Off Normally", kSeparator}));
  testing::RunOptions limited;
  limited.fileSizeLimit = static_cast<long long>(history.size()) + 50;
  const auto r = runProgram(HARVANE_BINARY, dir.path(), kEnv, limited);
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_EQ(r.err.rfind("harvane: history.dat: write failed: ", 0), 0u) << r.err;
  EXPECT_NE(r.out.find("Off Normally"), std::string::npos) << r.out;
  EXPECT_EQ(testing::blockOf(testing::readWholeFile(dir / "callerlog.dat")).header.newestSlot, 1) << "both sessions";
}
#endif

// A run cuts the history back only as far as a torn append explains: a
// creation's length of zeros starts anew; damage behind whole entries that
// no append leaves (what `cat old new > history.dat` or a bad copy makes)
// is left as it is, named, status 4, with the session recorded as ever.
TEST(Extensions, AHistoryIsCutOnlyWhereATornAppendLeftIt) {
  std::vector<record::HistoryEntry> earlier;
  for (std::int32_t i = 0; i < 300; ++i) {
    earlier.push_back({{1797000000u + 60u * static_cast<std::uint32_t>(i), 0},
                       testing::sessionRecord({{"node", 2}, {"kind", 1}, {"logStart", i * 64}, {"userName", "CY DAHL"}})});
  }
  std::string damaged = testing::historyFileOf(earlier);
  damaged.insert(16 + 100 * record::kHistoryEntrySize, 16, '\x7f');
  const struct {
    const char* what;
    std::string before;
    int status;
    std::string err;
  } cases[] = {
      {"a creation's length of zeros", std::string(16 + record::kHistoryEntrySize, '\0'), 0, ""},
      {"stray bytes in the middle", damaged, 4, "harvane: history.dat: damaged at byte 14416, left untouched\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    prepare(dir);
    dir.write("harvane.toml", "[history]\nfile = \"history.dat\"\n");
    dir.write("history.dat", c.before);
    const auto r = runProgram(HARVANE_BINARY, dir.path(), kEnv);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_NE(r.out.find("User: ANNA LEE"), std::string::npos);
    const std::string after = testing::readWholeFile(dir / "history.dat");
    if (c.status == 0) {
      EXPECT_TRUE(testing::historyKeepsUpWithRing(after, testing::readWholeFile(dir / "callerlog.dat")));
      EXPECT_EQ(testing::historyEntries(after).size(), 1u);
    } else {
      EXPECT_EQ(after, c.before);
    }
  }
}

#ifndef _WIN32
// Nothing the sysop puts there makes the run wait.
TEST(Extensions, AHarvaneTomlThatIsAFifoIsNotWaitedFor) {
  TempDir dir;
  prepare(dir);
  ASSERT_EQ(::mkfifo((dir / "harvane.toml").c_str(), 0600), 0);
  const auto r = runProgram(HARVANE_BINARY, dir.path(), kEnv);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "harvane: harvane.toml: open failed: not a regular file\n");
  EXPECT_NE(r.out.find("User: ANNA LEE"), std::string::npos);
  EXPECT_EQ(testing::readWholeFile(dir / "callerlog.dat").size(), record::kNewFileSize);
}

// A harvane.toml that is a link to nothing is no absent file: every
// extension it meant to switch on would be off without a word.
TEST(Extensions, AHarvaneTomlLinkThatLeadsNowhereIsNamed) {
  TempDir dir;
  prepare(dir);
  std::filesystem::create_symlink(dir / "moved/harvane.toml", dir / "harvane.toml");
  const auto r = runProgram(HARVANE_BINARY, dir.path(), kEnv);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "harvane: harvane.toml: open failed: No such file or directory\n");
  EXPECT_NE(r.out.find("User: ANNA LEE"), std::string::npos);
  EXPECT_EQ(testing::readWholeFile(dir / "callerlog.dat").size(), record::kNewFileSize);
}
#endif

}  // namespace
}  // namespace harvane
