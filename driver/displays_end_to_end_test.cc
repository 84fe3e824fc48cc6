// The real program on the sample board with its bulletins and page: an
// output that cannot be written, or a template with a mistake, costs the
// session nothing and changes nothing on standard output; the run ends
// with status 4 and standard error names the output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#ifdef _WIN32
#include <windows.h>
#endif

#include "testsupport/banner.h"
#include "testsupport/board.h"
#include "testsupport/program.h"
#include "testsupport/short_name.h"
#include "testsupport/ring.h"

namespace harvane {
namespace {

using testing::afterBanner;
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

TEST(Displays, SampleBoardWritesEveryBulletinAndThePage) {
  Board board;
  const auto result = board.run();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  for (const char* name : {"LASTCALL.ANS", "TODAY.ANS", "BESTDAYS.ANS", "TOPMONTH.ANS", "TOPUP.ANS", "TOPDOWN.ANS",
                           "HOURS.ANS", "index.html"}) {
    EXPECT_FALSE(readWholeFile(board.dir / name).empty()) << name;
  }
  EXPECT_NE(readWholeFile(board.dir / "LASTCALL.ANS").find("ANNA LEE"), std::string::npos);
  // [board] names the board in the screens' titles and the page's.
  EXPECT_NE(readWholeFile(board.dir / "LASTCALL.ANS").find("The Harvane Sample Board: Last callers"), std::string::npos);
  EXPECT_NE(readWholeFile(board.dir / "index.html").find("<title>The Harvane Sample Board: Board statistics</title>"),
            std::string::npos);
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
       "harvane: no-such-folder/LASTCALL.ANS: not written: no-such-folder: open failed: no such directory (an "
       "output's directory is not made for it)\n"},
      {"template = \"templates/today.ans\"", "template = \"templates/broken.ans\"",
       "harvane: TODAY.ANS: not written: templates/broken.ans:2: Unclosed section \"lastCallers\"\n"},
      // Ten nested lists of the 24 hours: 24^10 turns.
      {"template = \"templates/today.ans\"", "template = \"templates/costly.ans\"",
       "harvane: TODAY.ANS: not written: template too costly: templates/costly.ans takes more than 1000000 steps\n"},
      {"template = \"templates/best-days.ans\"", "template = \"templates/none.ans\"",
       "harvane: BESTDAYS.ANS: not written: templates/none.ans: open failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    Board board;
    board.dir.write("templates/broken.ans", "\xC9\xCD\xBB\r\n{{#lastCallers}}\r\n");
    std::string costly = "x";
    for (int i = 0; i < 10; ++i) costly = "{{#hours}}" + costly + "{{/hours}}";
    board.dir.write("templates/costly.ans", costly);
    board.replaceInToml(c.from, c.to);
    const auto result = board.run();
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(afterBanner(result.out), afterBanner(expected.out));
    EXPECT_EQ(testing::shownSessions(readWholeFile(board.dir / "callerlog.dat")).size(), 1u);
    // The other outputs are made all the same.
    EXPECT_FALSE(readWholeFile(board.dir / "index.html").empty());
    EXPECT_FALSE(readWholeFile(board.dir / "TOPMONTH.ANS").empty());
  }
}

// An output that names a file the run reads or keeps would put a bulletin
// in its place: it is left out, and the file is as the run leaves it
// without that output.
TEST(Displays, AnOutputNamingAFileOfTheRunIsNotWritten) {
  struct Case {
    const char* output;
    const char* named;  // the file it names
    const char* err;
  } cases[] = {
      {"callerlog.dat", "callerlog.dat",
       "harvane: callerlog.dat: not written: it names the statistics file callerlog.dat\n"},
      {"./callerlog.dat", "callerlog.dat",
       "harvane: ./callerlog.dat: not written: it names the statistics file callerlog.dat\n"},
      {"history.dat", "history.dat", "harvane: history.dat: not written: it names the history file history.dat\n"},
      {"harvane.toml", "harvane.toml", "harvane: harvane.toml: not written: it names harvane.toml itself\n"},
      {"CALLER1", "CALLER1", "harvane: CALLER1: not written: it names the caller log CALLER1\n"},
      // Another node's: that node's next run would read the bulletin as its session.
      {"CALLER2", "CALLER2", "harvane: CALLER2: not written: it names the caller log CALLER2\n"},
      {"CALLER3", "CALLER3", "harvane: CALLER3: not written: it names the caller log CALLER3\n"},
      {"callerlog.dat.node2.spool", "callerlog.dat.node2.spool",
       "harvane: callerlog.dat.node2.spool: not written: it names a node's spool\n"},
      {"board.cfg", "board.cfg", "harvane: board.cfg: not written: it names the board configuration board.cfg\n"},
      {"templates/today.ans", "templates/today.ans",
       "harvane: templates/today.ans: not written: it names the template of [bulletin.today]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    Board reference;
    const auto expected = reference.run();
    ASSERT_EQ(expected.status, 0) << expected.err;
    Board board;
    board.replaceInToml("output = \"LASTCALL.ANS\"", std::string("output = \"") + c.output + "\"");
    const bool there = std::filesystem::exists(board.dir / c.named);
    const std::string before = there ? readWholeFile(board.dir / c.named) : "";
    const auto result = board.run();
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(afterBanner(result.out), afterBanner(expected.out));
    EXPECT_EQ(testing::shownSessions(readWholeFile(board.dir / "callerlog.dat")),
              testing::shownSessions(readWholeFile(reference.dir / "callerlog.dat")));
    if (there) {
      EXPECT_EQ(readWholeFile(board.dir / c.named), before);
    } else {
      EXPECT_EQ(readWholeFile(board.dir / c.named).size(), readWholeFile(reference.dir / c.named).size());
    }
    EXPECT_FALSE(readWholeFile(board.dir / "TODAY.ANS").empty()) << "the other outputs are made";
  }
}

#ifdef _WIN32
// Windows has many names for one file: a \\?\ path, a short name, letters
// in another case, dots at the end, the file's own stream. The metrics
// file under any of them is callerlog.dat, and is not written, whether
// callerlog.dat is there yet or not; the next run records as ever.
TEST(Displays, AnOutputNamingCallerlogDatByAnotherWindowsNameIsNotWritten) {
  Board reference;
  const auto expected = reference.run();
  ASSERT_EQ(expected.status, 0) << expected.err;
  const std::string stats = "the statistics file callerlog.dat";
  struct Alias {
    std::string what;
    std::function<std::string(const std::string& dir)> name;  // of callerlog.dat in `dir`
    bool onlyOfAFile;  // a name that only a file there has
  } aliases[] = {
      {stats, [](const std::string& d) { return "\\\\?\\" + d + "\\callerlog.dat"; }, false},
      {stats, [](const std::string& d) { return d + "\\CALLERLOG.DAT"; }, false},
      {stats, [](const std::string& d) { return d + "\\callerlog.dat."; }, false},
      {"a stream of a file (a name with ':')", [](const std::string& d) { return d + "\\callerlog.dat::$DATA"; },
       false},
      {stats,
       [](const std::string& d) { return testing::withShortLastName(d + "\\callerlog.dat"); },
       true},
  };
  for (const bool there : {false, true}) {
    for (const auto& alias : aliases) {
      if (alias.onlyOfAFile && !there) continue;
      Board board;
      if (there) {
        ASSERT_EQ(board.run().status, 0);
      }
      const std::string before = there ? readWholeFile(board.dir / "callerlog.dat") : "";
      const std::string dir = std::filesystem::path(board.dir.path()).make_preferred().string();
      const std::string name = alias.name(dir);
      SCOPED_TRACE(name);
      ASSERT_FALSE(name.empty());
      ASSERT_NE(name, dir + "\\callerlog.dat") << "no other name to try";
      board.replaceInToml("[page]", "[metrics]\nfile = '" + name + "'\n\n[page]");
      const auto result = board.run();
      EXPECT_EQ(result.status, 4);
      EXPECT_EQ(result.err.rfind("harvane: " + name + ": not written: it names " + alias.what + "\n", 0), 0u)
          << result.err;
      EXPECT_EQ(afterBanner(result.out), afterBanner(expected.out));
      EXPECT_EQ(testing::shownSessions(readWholeFile(board.dir / "callerlog.dat")).size(), 1u);
      if (there) {
        EXPECT_EQ(readWholeFile(board.dir / "callerlog.dat"), before);
      }
      EXPECT_EQ(board.run().status, 4) << "the next run";
    }
  }
}
#endif

// A [show] with a mistake would let the bulletins and the page show the
// logins it hides: none of them is made, each is named, the session is
// recorded and the report is as always.
TEST(Displays, ABrokenShowWritesNoDisplay) {
  Board plain;
  std::filesystem::remove(plain.dir / "harvane.toml");
  const auto expected = plain.run();
  ASSERT_EQ(expected.status, 0);
  Board board;
  board.replaceInToml("hide-names = [\"SYSOP\"]", "hide-names = \"SYSOP\"");
  const auto result = board.run();
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.err.rfind("harvane.toml:10:14: 'hide-names' in [show] must be an array of names", 0), 0u) << result.err;
  for (const char* name : {"LASTCALL.ANS", "TODAY.ANS", "BESTDAYS.ANS", "TOPMONTH.ANS", "TOPUP.ANS", "TOPDOWN.ANS",
                           "HOURS.ANS", "index.html"}) {
    EXPECT_NE(result.err.find(std::string("harvane: ") + name +
                              ": not written: [show] has a problem, and what it hides would be shown\n"),
              std::string::npos)
        << name << "\n" << result.err;
    EXPECT_FALSE(std::filesystem::exists(board.dir / name)) << name;
  }
  EXPECT_EQ(afterBanner(result.out), afterBanner(expected.out));
  EXPECT_EQ(testing::shownSessions(readWholeFile(board.dir / "callerlog.dat")).size(), 1u);
}

// The outputs of a run share one model; an output's own patterns show in
// it alone, the others have [show]'s, whatever order the outputs with and without them come in.
TEST(Displays, AnOutputsOwnPatternsShowInItAlone) {
  Board board;
  board.dir.write("templates/dates.txt", "{{charts.lastDay}} {{generated.shownTime}}\n");
  std::string toml = readWholeFile(board.dir / "harvane.toml");
  for (const auto& [name, patterns] : {std::pair{"own1", "date-format = \"%d.%m.%Y\"\ntime-format = \"%H.%M\"\n"},
                                       {"plain", ""},
                                       {"own2", "date-format = \"%d.%m.%Y\"\ntime-format = \"%H.%M\"\n"},
                                       {"own3", "date-format = \"%Y/%m/%d\"\n"}}) {
    toml += std::string("[bulletin.") + name + "]\ntemplate = \"templates/dates.txt\"\noutput = \"" + name +
            ".txt\"\nencoding = \"utf-8\"\n" + patterns;
  }
  board.dir.write("harvane.toml", toml);
  const auto result = board.run();
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string day = "[0-9]{2}", year = "[0-9]{4}";
  const struct {
    const char* file;
    std::string pattern;
  } outputs[] = {
      {"own1.txt", day + "\\." + day + "\\." + year + " " + day + "\\." + day + "\n"},
      {"plain.txt", day + " [A-Z][a-z]{2} " + day + " " + day + ":" + day + "\n"},  // the sample's [show]
      {"own2.txt", day + "\\." + day + "\\." + year + " " + day + "\\." + day + "\n"},
      {"own3.txt", year + "/" + day + "/" + day + " " + day + ":" + day + "\n"},
  };
  for (const auto& o : outputs) {
    const std::string text = readWholeFile(board.dir / o.file);
    EXPECT_TRUE(std::regex_match(text, std::regex(o.pattern))) << o.file << ": " << text;
  }
}

}  // namespace
}  // namespace harvane
