// The real program on the sample board with its bulletins and page: an
// output that cannot be written, or a template with a mistake, costs the
// session nothing and changes nothing on standard output; the run ends
// with status 4 and standard error names the output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testsupport/board.h"
#include "testsupport/program.h"
#include "testsupport/ring.h"

namespace harvane {
namespace {

using testing::readWholeFile;
using testing::runProgram;
using testing::TempDir;

struct Board {
  TempDir dir;
  Board() { dir.copySampleBoard(HARVANE_EXAMPLE_DIR, HARVANE_TEMPLATES_DIR); }
  testing::ProgramResult run() const {
    return runProgram(HARVANE_BINARY, dir.path(), {"PCBDAT=" + testing::kBoardFile, "PCBNODE=1", "TZ=UTC"});
  }
  void replaceInToml(const std::string& from, const std::string& to) const {
    std::string toml = readWholeFile(dir / "harvane.toml");
    const auto at = toml.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    dir.write("harvane.toml", toml.replace(at, from.size(), to));
  }
};

// Standard output without the banner, whose time is the clock's.
std::string report(const std::string& out) { return out.substr(out.find("\n\n")); }

TEST(Displays, SampleBoardWritesEveryBulletinAndThePage) {
  Board board;
  const auto result = board.run();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  for (const char* name : {"LASTCALL.ANS", "TODAY.ANS", "BESTDAYS.ANS", "TOPMONTH.ANS", "index.html"}) {
    EXPECT_FALSE(readWholeFile(board.dir / name).empty()) << name;
  }
  EXPECT_NE(readWholeFile(board.dir / "LASTCALL.ANS").find("ANNA LEE"), std::string::npos);
  for (const auto& entry : std::filesystem::directory_iterator(board.dir.path())) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

TEST(Displays, AFailedOutputEndsWithStatusFourAndCostsTheSessionNothing) {
  Board plain;
  std::filesystem::remove(plain.dir / "harvane.toml");
  const auto expected = plain.run();
  ASSERT_EQ(expected.status, 0);
  struct Case {
    const char* from;
    const char* to;
    const char* err;
  } cases[] = {
      {"output = \"LASTCALL.ANS\"", "output = \"no-such-folder/LASTCALL.ANS\"",
       "harvane: no-such-folder/LASTCALL.ANS: not written: no-such-folder/LASTCALL.ANS.node1.tmp: open failed: "},
      {"template = \"templates/today.ans\"", "template = \"templates/broken.ans\"",
       "harvane: TODAY.ANS: not written: templates/broken.ans:2: Unclosed section \"lastCallers\"\n"},
      {"template = \"templates/best-days.ans\"", "template = \"templates/none.ans\"",
       "harvane: BESTDAYS.ANS: not written: templates/none.ans: open failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    Board board;
    board.dir.write("templates/broken.ans", "\xC9\xCD\xBB\r\n{{#lastCallers}}\r\n");
    board.replaceInToml(c.from, c.to);
    const auto result = board.run();
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(report(result.out), report(expected.out));
    EXPECT_EQ(testing::shownSessions(readWholeFile(board.dir / "callerlog.dat")).size(), 1u);
    // The other outputs are made all the same.
    EXPECT_FALSE(readWholeFile(board.dir / "index.html").empty());
    EXPECT_FALSE(readWholeFile(board.dir / "TOPMONTH.ANS").empty());
  }
}

}  // namespace
}  // namespace harvane
