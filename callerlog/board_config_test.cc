/*
 * Checks which name the 30th read of a board configuration yields and which message each failure
 * carries. The tests walk tables of cases, put each file into an in-memory file system, and
 * compare the result or the exception text of readCallerLogBase.
 */
#include "callerlog/board_config.h"

#include <gtest/gtest.h>

#include "platform/memory_file.h"
#include "testsupport/board.h"

namespace harvane::callerlog {
namespace {

// Every line ends with a line feed, so lines(29) puts whatever follows it into the 30th read.
std::string lines(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += "line " + std::to_string(i) + "\n";
  return out;
}

TEST(BoardConfig, TheThirtiethReadNamesTheCallerLogs) {
  const std::string long300(300, 'a');
  // With 300 characters behind 28 lines, read 29 takes 255 and read 30 the other 45; behind 29
  // lines, read 30 stops at 255. The text with a zero byte is built with its length, 8, as a plain
  // literal would end at that byte.
  struct Case {
    const char* what;
    std::string file;
    std::string base;
  } cases[] = {
      {"plain", lines(29) + "CALLER\n" + "line 31\n", "CALLER"},
      {"last line without a line feed keeps its last character", lines(29) + "C:\\BBS\\CALLER", "C:\\BBS\\CALLER"},
      {"carriage return before line feed", "a\r\n" + lines(28) + "CALLER\r\n", "CALLER"},
      {"lone carriage return stays", lines(29) + "CAL\rLER\n", "CAL\rLER"},
      {"carriage return at the very end stays", lines(29) + "CALLER\r", "CALLER\r"},
      {"Ctrl-Z as the last byte is not read", lines(29) + "CALLER\x1a", "CALLER"},
      {"Ctrl-Z elsewhere is text", lines(29) + "CALL\x1a" "ER\n\x1a", "CALL\x1a" "ER"},
      {"only a line feed gives an empty base", lines(29) + "\n" + lines(3), ""},
      {"a long line counts as two reads", lines(28) + long300 + "\n", std::string(45, 'a')},
      {"a read cut at 255 characters loses nothing", lines(29) + long300 + "\n", std::string(255, 'a')},
      {"a zero byte ends the name", lines(29) + std::string("CALL\0ER\n", 8), "CALL"},
  };
  for (const auto& c : cases) {
    platform::MemoryFileSystem fs;
    fs.put(testing::kBoardFile, c.file);
    EXPECT_EQ(readCallerLogBase(fs, testing::kBoardFile), c.base) << c.what;
  }
}

TEST(BoardConfig, RefusesFilesWithoutAThirtiethLine) {
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"29 lines", lines(29)},
      {"29 lines and a Ctrl-Z", lines(29) + "\x1a"},
  };
  for (const auto& c : cases) {
    platform::MemoryFileSystem fs;
    fs.put("/srv/bbs/board.cfg", c.file);
    try {
      readCallerLogBase(fs, "/srv/bbs/board.cfg");
      ADD_FAILURE() << c.what << ": no error";
    } catch (const BoardConfigError& e) {
      EXPECT_STREQ(e.what(), "/srv/bbs/board.cfg has fewer than 30 lines") << c.what;
    }
  }
}

TEST(BoardConfig, ReportsFilesItCannotOpenOrRead) {
  platform::MemoryFileSystem fs;
  fs.putDirectory("dir");
  fs.put("board", lines(40));
  struct Case {
    std::string path;
    // Counted from the call of failOperation: 1 is the open, 2 the first read. Rows with 0 fail
    // through their path alone.
    int failOperation;
    std::string message;
  } cases[] = {
      {"missing", 0, "Can't open missing"},
      {"dir", 0, "Can't open dir"},
      {"", 0, "Can't open "},
      {"board", 1, "Can't open board"},
      {"board", 2, "Can't read board: Input/output error"},
  };
  for (const auto& c : cases) {
    fs.failOperation(c.failOperation);
    try {
      readCallerLogBase(fs, c.path);
      ADD_FAILURE() << c.path << ": no error";
    } catch (const BoardConfigError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace harvane::callerlog
