/*
 * Checks how harvane.toml is parsed, first as text alone and then through whole runs on an
 * in-memory board. One table of faulty texts serves both halves: the parser must name each problem
 * at its position, and a run given the same text must still record and report the session as if
 * the file were absent. The later tests build a fresh board, add a harvane.toml, run once, and
 * then look at the status, the captured output and the files left in memory. Times are compared
 * exactly, so these runs share one fixed clock value and a pinned time zone.
 */
#include "config/harvane_toml.h"

#include <gtest/gtest.h>

#include "driver/run.h"
#include "platform/memory_file.h"
#include "testsupport/board.h"
#include "testsupport/capture.h"
#include "testsupport/clock.h"
#include "testsupport/fixtures.h"
#include "testsupport/history.h"

namespace harvane::driver {
namespace {

using namespace config;

using testing::kSeparator;
using testing::records;

struct BadFile {
  const char* what;
  std::string text;
  // The start each message must have, not necessarily its whole text. Where the wording is the
  // TOML parser's own, the entry stops after the position. The count must match exactly, and no
  // entry may be an empty string.
  std::vector<std::string> problems;
  bool historyKept;  // the sections without a problem still apply
};

// Lines and columns count from 1. A bad key is placed at the key and a bad value at the value: in
// `history = "h.dat"` the key takes columns 1 to 7 and the value starts at 11, hence 1:11. An
// unknown section is placed at its name, one column past the bracket, and a missing key at the
// section's opening bracket. A new row is picked up by both the parsing test and the whole-run
// test.
const std::vector<BadFile> kBadFiles = {
    {"not TOML", "[history\nfile = \"h.dat\"\n", {"harvane.toml:1:9: "}, false},
    {"a value without a key", "[history]\n= \"h.dat\"\n", {"harvane.toml:2:1: "}, false},
    {"text that is not UTF-8", "[history]\nfile = \"h\xff.dat\"\n", {"harvane.toml:2:"}, false},
    {"an unknown section beside a good one",
     "[history]\nfile = \"h.dat\"\n\n[bulletins]\npage = 1\n",
     {"harvane.toml:4:2: unknown section [bulletins]"},
     true},
    {"a key outside any section", "file = \"h.dat\"\n",
     {"harvane.toml:1:1: unknown key 'file' (settings go in their sections, such as [history])"},
     false},
    {"an unknown key in the section", "[history]\nfile = \"h.dat\"\nfiel = \"x\"\n",
     {"harvane.toml:3:1: unknown key 'fiel' in [history]"},
     false},
    {"a number for the path", "[history]\nfile = 7\n",
     {"harvane.toml:2:8: 'file' in [history] must be a string (a path), not an integer"},
     false},
    {"an empty path", "[history]\nfile = \"\"\n", {"harvane.toml:2:8: 'file' in [history] must not be empty"}, false},
    {"a NUL in the path", "[history]\nfile = \"h\\u0000.dat\"\n",
     {"harvane.toml:2:8: 'file' in [history] must not hold a NUL character"},
     false},
    {"the section without its path", "[history]\n", {"harvane.toml:1:1: [history] needs 'file'"}, false},
    {"the section as a value", "history = \"h.dat\"\n",
     {"harvane.toml:1:11: 'history' must be a section [history], not a string"},
     false},
    // A name is shown on its problem's one line, whatever it holds.
    {"names that hold a line end or an escape", "\"a\\nb\" = 1\n[\"c\\u001bd\"]\n[history]\n\"\\r\" = 2\n",
     {"harvane.toml:1:1: unknown key 'a\\nb' (settings go in their sections, such as [history])",
      "harvane.toml:2:2: unknown section [c\\u001Bd]", "harvane.toml:4:1: unknown key '\\r' in [history]",
      "harvane.toml:3:1: [history] needs 'file'"},
     false},
    // An array of tables names no bulletin.
    {"bulletins as [[bulletin]]",
     "[[bulletin]]\ntemplate = \"t\"\noutput = \"o\"\n[[bulletin]]\ntemplate = \"u\"\noutput = \"p\"\n",
     {"harvane.toml:1:3: each bulletin is a section of its own, [bulletin.NAME] with a NAME for it, not [[bulletin]]"},
     false},
    {"a bulletin as a key", "bulletin = \"t\"\n",
     {"harvane.toml:1:1: each bulletin is a section of its own, [bulletin.NAME] with a NAME for it, not a key "
      "'bulletin'"},
     false},
    {"several problems at once",
     "colour = true\n[history]\nfile = [\"a\"]\nkeep = 3\n[hooks]\n",
     {"harvane.toml:1:1: unknown key 'colour' (settings go in their sections, such as [history])",
      "harvane.toml:3:8: 'file' in [history] must be a string (a path), not an array",
      "harvane.toml:4:1: unknown key 'keep' in [history]", "harvane.toml:5:2: unknown section [hooks]"},
     false},
};

// Compared whatever their order: a section's missing keys are told after
// its other problems.
std::vector<std::string> sorted(std::vector<std::string> v) {
  // The argument is a copy, so the constant table and the parsed result keep their own order.
  std::sort(v.begin(), v.end());
  return v;
}

TEST(HarvaneToml, NamesEveryProblemWithItsLineAndColumn) {
  for (const BadFile& bad : kBadFiles) {
    SCOPED_TRACE(bad.what);
    const ExtensionsFile file = parseExtensions(bad.text, "harvane.toml");
    EXPECT_TRUE(file.present);
    // Stops here on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(file.problems.size(), bad.problems.size()) << ::testing::PrintToString(file.problems);
    const auto got = sorted(file.problems);
    const auto want = sorted(bad.problems);
    // Sorting as text pairs the right messages as long as positions sort the same way as strings;
    // the table's line numbers are all single digits.
    for (std::size_t i = 0; i < got.size(); ++i) {
      // A syntax error is named by the parser: only where it is is ours.
      EXPECT_EQ(got[i].substr(0, want[i].size()), want[i]);
      EXPECT_GT(got[i].size(), want[i].size() - 1);
    }
    // An unknown key inside [history] drops the history even though its path is good, while an
    // unknown section beside it does not.
    EXPECT_EQ(file.extensions.history.has_value(), bad.historyKept);
  }
}

// The parser's own words for a bare word where a value belongs say nothing
// of quotes: a hint follows them.
TEST(HarvaneToml, AnUnquotedTextIsToldToBeQuoted) {
  const ExtensionsFile file = parseExtensions("[history]\nfile = history.dat\n", "harvane.toml");
  ASSERT_EQ(file.problems.size(), 1u);
  const std::string hint = " (a text is written in double quotes: key = \"text\")";
  // Searching backwards from position 0 can match only at the very start, so this is a "starts
  // with" check.
  EXPECT_EQ(file.problems[0].rfind("harvane.toml:2:8: ", 0), 0u) << file.problems[0];
  // Keeps the subtraction below from wrapping around, and requires some text ahead of the hint.
  ASSERT_GT(file.problems[0].size(), hint.size());
  EXPECT_EQ(file.problems[0].substr(file.problems[0].size() - hint.size()), hint) << file.problems[0];
  // The counter-case: an unclosed section header is a syntax error too, but quoting would not cure
  // it, so the hint must stay away.
  const ExtensionsFile other = parseExtensions("[history\nfile = \"h.dat\"\n", "harvane.toml");
  ASSERT_EQ(other.problems.size(), 1u);
  EXPECT_EQ(other.problems[0].find("double quotes"), std::string::npos) << "only where a value is not one";
}

TEST(HarvaneToml, TakesTheHistoryPathAsWritten) {
  // A plain name, a path through the parent, an absolute path and one with a UTF-8 letter must
  // each come back unchanged, not resolved or normalised. The single quotes make a TOML literal
  // string, in which backslashes would not be escapes.
  for (const char* path : {"history.dat", "../shared/history.dat", "/var/lib/harvane/history.dat", "h\xc3\xa5.dat"}) {
    const ExtensionsFile file =
        parseExtensions("# the board's history\n[history]\nfile = '" + std::string(path) + "'\n", "harvane.toml");
    EXPECT_EQ(file.problems, std::vector<std::string>{});
    ASSERT_TRUE(file.extensions.history);
    EXPECT_EQ(file.extensions.history->file, path);
  }
  const ExtensionsFile empty = parseExtensions("", "harvane.toml");
  EXPECT_TRUE(empty.problems.empty());
  EXPECT_FALSE(empty.extensions.history) << "a section left out switches nothing on";
}

TEST(HarvaneToml, ReadsOnlyAFileThatIsThere) {
  platform::MemoryFileSystem fs;
  const ExtensionsFile none = readExtensions(fs, "harvane.toml");
  EXPECT_FALSE(none.present);
  EXPECT_TRUE(none.problems.empty());

  // The same name is now a directory: the failure to open it becomes a problem, unlike a missing
  // file, which is no problem at all.
  fs.putDirectory("harvane.toml");
  EXPECT_EQ(readExtensions(fs, "harvane.toml").problems,
            std::vector<std::string>{"harvane: harvane.toml: open failed: Is a directory"});

  // 1048576 comment characters and a line end make 1048577 bytes, one over the limit. The text is
  // valid TOML, so its size is the sole ground for refusing it.
  fs.put("harvane.toml", std::string(1 << 20, '#') + "\n");
  EXPECT_EQ(readExtensions(fs, "harvane.toml").problems,
            std::vector<std::string>{"harvane.toml:1:1: larger than 1 MiB; not read"});
}

constexpr std::time_t kNow = 1797908854;  // Tue Dec 22 03:07:34 2026 UTC
const std::string kBoard = "board.cfg";
// One complete session, logged off 17 minutes before the fixed clock value.
const std::string kLog = records({kSeparator, "12-22-26 (02:40) (1) ANNA LEE (2400) at: OSLO",
                                  "12-22-26 (02:50) Off Normally", kSeparator});

struct Ran {
  int status;
  std::string out;
  std::string err;
};

// The file system is taken by reference so that the caller can examine what the run wrote to it.
Ran runWith(platform::MemoryFileSystem& fs) {
  testing::Capture out, err;
  const int status = run(Environment{kBoard, "1"}, kNow, fs, out.file(), err.file(),
                         Settings{"callerlog.dat", std::chrono::milliseconds(0)});
  return {status, out.text(), err.text()};
}

platform::MemoryFileSystem board() {
  // The log's times carry no zone, so the zone is fixed to keep results independent of the
  // machine's setting.
  testing::setTimeZone("UTC0");
  platform::MemoryFileSystem fs;
  fs.put(kBoard, testing::boardFile("LOG"));
  fs.put("LOG1", kLog);
  return fs;
}

// Whatever is wrong with harvane.toml, the session is recorded and
// reported as without it; the problems go to standard error, status 4.
TEST(HarvaneToml, ABadFileCostsTheSessionNothing) {
  platform::MemoryFileSystem plain = board();
  const Ran without = runWith(plain);
  // This run is the yardstick for every row below, so nothing is compared unless it succeeded.
  ASSERT_EQ(without.status, 0);
  for (const BadFile& bad : kBadFiles) {
    SCOPED_TRACE(bad.what);
    platform::MemoryFileSystem fs = board();
    fs.put("harvane.toml", bad.text);
    const Ran r = runWith(fs);
    EXPECT_EQ(r.status, kStatusExtensionFailed);
    EXPECT_EQ(r.out, without.out);
    // Equality of the whole contents is possible because both runs use the same clock value.
    EXPECT_EQ(fs.contents("callerlog.dat"), plain.contents("callerlog.dat"));
    std::size_t lines = std::count(r.err.begin(), r.err.end(), '\n');
    // One line for each problem. The row whose names hold line ends would give more lines than
    // problems if those were printed raw.
    EXPECT_EQ(lines, bad.problems.size()) << r.err;
    EXPECT_EQ(fs.exists("h.dat"), bad.historyKept);
  }
}

// A history whose last session the ring no longer holds gets this run's
// session only: what went missing in between is named, status 4.
TEST(HarvaneToml, AHistoryThatLostItsPlaceEndsTheRunWithStatusFour) {
  platform::MemoryFileSystem fs = board();
  fs.put("harvane.toml", "[history]\nfile = \"h.dat\"\n");
  record::SessionRecord elsewhere;
  record::storeText(elsewhere.userName, "NOT IN THE RING");
  // The board starts without a callerlog.dat, so the ring will hold this run's session alone and
  // the seeded one cannot be found there. Its stamp lies 60 seconds before the run.
  fs.put("h.dat", testing::historyFileOf({{{static_cast<std::uint32_t>(kNow) - 60, 0}, elsewhere}}));
  const Ran r = runWith(fs);
  EXPECT_EQ(r.status, kStatusExtensionFailed);
  EXPECT_EQ(r.err,
            "harvane: h.dat: its last session is no longer in callerlog.dat; sessions recorded in between are "
            "missing from it\n");
  // The seeded entry stays and this run's session is added after the gap is reported.
  EXPECT_EQ(testing::historyEntries(fs.contents("h.dat")).size(), 2u);
}

// Whatever a path holds, its message is one line that sends the terminal
// no control, as a key's is.
TEST(HarvaneToml, APathInAMessageIsShownEscaped) {
  platform::MemoryFileSystem fs = board();
  // The TOML escapes decode to a real escape character and a real line end inside the page's path.
  // The page's own section is sound; it is held back by the problem in [show].
  fs.put("harvane.toml", "[history]\nfile = \"kept\"\n[page]\noutput = \"p\\u001b[2J\\n.html\"\n"
                         "[show]\nlast = 0\n");
  // A directory where the history should go makes that step fail as well.
  fs.putDirectory("kept");
  const Ran r = runWith(fs);
  EXPECT_EQ(r.status, kStatusExtensionFailed);
  EXPECT_NE(r.err.find("harvane: p\\u001B[2J\\n.html: not written: [show] has a problem"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  // A line end printed raw from the path would raise this count.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
}

TEST(HarvaneToml, AGoodFileKeepsTheHistory) {
  platform::MemoryFileSystem fs = board();
  fs.put("harvane.toml", "[history]\nfile = \"h.dat\"\n");
  const Ran r = runWith(fs);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto entries = testing::historyEntries(fs.contents("h.dat"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].stamp, (record::HistoryStamp{static_cast<std::uint32_t>(kNow), 0}));
  // The history must hold the session exactly as the ring does, byte for byte; slot 0 is the first
  // one filled in a new callerlog.dat.
  EXPECT_EQ(testing::bytesOf(entries[0].session), testing::slotBytesOf(fs.contents("callerlog.dat"), 0));
}

}  // namespace
}  // namespace harvane::driver
