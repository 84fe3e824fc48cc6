// harvane-stats' command line: values joined with '=' or apart, --help and
// --version, and the usage errors, each with its status.
#include <gtest/gtest.h>

#include "platform/memory_file.h"
#include "testsupport/capture.h"
#include "testsupport/command_line.h"
#include "stats/update.h"
#include "testsupport/records.h"
#include "tools/stats_cli.h"

namespace harvane::tools {
namespace {

TEST(StatsCommandLine, ValuesHelpVersionAndUsageErrors) {
  const std::string tryHelp = "\nTry 'harvane-stats --help'.\n";
  const std::string version = testing::versionStart("harvane-stats");
  const testing::CommandLineCase cases[] = {
      // No file in this file system: the message names the path taken.
      {{"--file=other.dat"}, 1, "", "harvane-stats: other.dat: open failed: No such file or directory\n"},
      {{"--file", "other.dat"}, 1, "", "harvane-stats: other.dat: open failed: No such file or directory\n"},
      {{"--file", "a.dat", "--file=b.dat"}, 1, "", "harvane-stats: b.dat: open failed: No such file or directory\n"},
      {{"--last=3", "--file=x"}, 1, "", "harvane-stats: x: open failed: No such file or directory\n"},
      {{"--last", "3", "--csv", "--file", "x"}, 1, "", "harvane-stats: x: open failed: No such file or directory\n"},
      {{"--help"}, 0, "Usage: harvane-stats [--file PATH]", ""},
      {{"-h", "--last", "3"}, 0, "Usage: harvane-stats [--file PATH]", ""},
      {{"--version"}, 0, version, ""},
      {{"-V", "--file", "x"}, 0, version, ""},  // nothing read
      {{"--last=abc"}, 2, "", "harvane-stats: --last needs a number of sessions, not 'abc'" + tryHelp},
      {{"--last="}, 2, "", "harvane-stats: --last needs a value" + tryHelp},
      {{"--file"}, 2, "", "harvane-stats: --file needs a value" + tryHelp},
      {{"--bogus=1"}, 2, "", "harvane-stats: unknown argument '--bogus=1'" + tryHelp},
      {{"callerlog.dat"}, 2, "", "harvane-stats: unknown argument 'callerlog.dat'" + tryHelp},
      {{"--help", "-q"}, 2, "", "harvane-stats: unknown argument '-q'" + tryHelp},
      {{"--check", "--last=2"}, 2, "", "harvane-stats: --check takes no other output option" + tryHelp},
      {{"--csv", "--json"}, 2, "", "harvane-stats: --json and --csv exclude each other" + tryHelp},
      {{"--render", "t", "--html"}, 2, "", "harvane-stats: --render and --html exclude each other" + tryHelp},
      {{"--output", "x"}, 2, "", "harvane-stats: --output needs --render or --html" + tryHelp},
      {{"--html", "--encoding", "utf-8"}, 2, "", "harvane-stats: --encoding needs --render" + tryHelp},
      {{"--render", "t", "--encoding", "latin1"}, 2, "",
       "harvane-stats: --encoding is cp437, utf-8 or html, not 'latin1'" + tryHelp},
      {{"--html", "--top", "3"}, 2, "", "harvane-stats: --render and --html take no other output option" + tryHelp},
      {{"--render", "t.ans"}, 1, "", "harvane-stats: t.ans: open failed: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    platform::MemoryFileSystem fs;
    testing::Capture out, err;
    int status = statsMain(c.args, fs, out.file(), err.file(), std::chrono::milliseconds(0));
    testing::expectPrinted(c, status, out.text(), err.text());
  }
}

}  // namespace
}  // namespace harvane::tools

namespace harvane::tools {
namespace {

// A bulletin on demand: the [show] of the harvane.toml beside the file, the
// filters, the encoding asked for, and an output replaced whole.
TEST(StatsCommandLine, RendersABulletinWithShowAndTheFilters) {
  platform::MemoryFileSystem fs;
  for (const auto& [node, name] : {std::pair{1, "ANNA LEE"}, {2, "J\x99RG"}, {1, "SYSOP"}}) {
    stats::updateStatsFile(fs, "board/callerlog.dat",
                           testing::sessionRecord({{"node", node}, {"kind", 1}, {"userName", name}}), 1797908854,
                           std::chrono::milliseconds(0));
  }
  fs.put("board/harvane.toml", "[show]\nhide-names = [\"sysop\"]\n");
  fs.put("t.txt", "{{#lastCallers}}{{userName}};{{/lastCallers}}\n");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--file", "board/callerlog.dat", "--render", "t.txt"}, "J\x99RG;ANNA LEE;\n"},
      {{"--file", "board/callerlog.dat", "--render", "t.txt", "--encoding", "utf-8"}, "JÖRG;ANNA LEE;\n"},
      {{"--file", "board/callerlog.dat", "--render", "t.txt", "--node", "1"}, "ANNA LEE;\n"},
  };
  for (const auto& c : cases) {
    testing::Capture out, err;
    EXPECT_EQ(statsMain(c.args, fs, out.file(), err.file(), std::chrono::milliseconds(0)), 0) << err.text();
    EXPECT_EQ(out.text(), c.out);
  }
  testing::Capture out, err;
  ASSERT_EQ(statsMain({"--file", "board/callerlog.dat", "--html", "--output", "www/index.html"}, fs, out.file(),
                      err.file(), std::chrono::milliseconds(0)),
            0)
      << err.text();
  EXPECT_EQ(out.text(), "");
  const std::string page = fs.contents("www/index.html");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("J\xC3\x96RG"), std::string::npos);
  EXPECT_EQ(page.find("SYSOP"), std::string::npos);
  EXPECT_FALSE(fs.exists("www/index.html.harvane-stats.tmp"));
}

// A display that cannot be made is not made: the command says why, names
// what it could not use, prints nothing and fails. A history that cannot
// be read is named, as its queries name it; a [show] with a problem would
// let the display show whom the sysop hides.
TEST(StatsCommandLine, ADisplayThatCannotBeMadeSaysWhyAndPrintsNothing) {
  std::string later = "HarvHist";
  later += std::string("\x02\0\0\0\x90\0\0\0", 8);
  const std::string brokenShow = "[show]\nhide-names = \"SYSOP\"\n";
  const std::string showProblem =
      "harvane-stats: harvane.toml:2:14: 'hide-names' in [show] must be an array of names, not a string\n"
      "harvane-stats: not rendered: [show] of harvane.toml has a problem, and what it hides would be shown\n";
  struct Case {
    std::string toml;  // harvane.toml beside callerlog.dat, if any
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"", {"--history", "callers.txt", "--html"}, "harvane-stats: callers.txt: not a Harvane history file\n"},
      {"",
       {"--history", "later.dat", "--html"},
       "harvane-stats: later.dat: history version 2 with entries of 144 bytes is not one this version of Harvane "
       "knows\n"},
      {brokenShow, {"--html"}, showProblem},
      {brokenShow, {"--render", "t.txt"}, showProblem},
      {brokenShow, {"--html", "--output", "index.html"}, showProblem},
      // A caller's name is never a template; a template's cost is bounded.
      {"", {"--render", "partial.txt", "--output", "index.html"},
       "harvane-stats: partial.txt:2: Partial \"userName\": templates have no partials\n"},
      {"", {"--render", "costly.txt", "--output", "index.html"},
       "harvane-stats: template too costly: costly.txt takes more than 1000000 steps\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml + c.args.front() + " " + c.args.back());
    platform::MemoryFileSystem fs;
    stats::updateStatsFile(fs, "callerlog.dat",
                           testing::sessionRecord({{"node", 1}, {"kind", 1}, {"userName", "SYSOP"}}), 1797908854,
                           std::chrono::milliseconds(0));
    fs.put("callers.txt", "ANNA LEE, OSLO\n");
    fs.put("later.dat", later);
    fs.put("t.txt", "{{#lastCallers}}{{userName}}{{/lastCallers}}\n");
    fs.put("partial.txt", "{{#lastCallers}}\n{{>userName}}\n{{/lastCallers}}\n");
    std::string costly = "x";
    for (int i = 0; i < 10; ++i) costly = "{{#hours}}" + costly + "{{/hours}}";
    fs.put("costly.txt", costly);
    if (!c.toml.empty()) fs.put("harvane.toml", c.toml);
    testing::Capture out, err;
    EXPECT_EQ(statsMain(c.args, fs, out.file(), err.file(), std::chrono::milliseconds(0)), 1);
    EXPECT_EQ(err.text(), c.err);
    EXPECT_EQ(out.text(), "");
    EXPECT_FALSE(fs.exists("index.html"));
  }
}

// --output never replaces what the command reads: the file, the history,
// the template or the harvane.toml beside the file.
TEST(StatsCommandLine, AnOutputThatNamesAnInputIsAUsageError) {
  platform::MemoryFileSystem fs;
  stats::updateStatsFile(fs, "board/callerlog.dat", testing::sessionRecord({{"node", 1}, {"kind", 1}}), 1797908854,
                         std::chrono::milliseconds(0));
  fs.put("board/harvane.toml", "[show]\nlast = 5\n");
  fs.put("t.txt", "{{#lastCallers}}{{userName}};{{/lastCallers}}\n");
  fs.put("h.dat", "");
  fs.put("board/callerlog.dat.node4.spool", "a session waiting");
  const std::string file = fs.contents("board/callerlog.dat");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--file", "board/callerlog.dat", "--html", "--output", "board/./callerlog.dat"},
       "harvane-stats: --output names the statistics file board/callerlog.dat\n"},
      {{"--file", "board/callerlog.dat", "--html", "--output", "board/harvane.toml"},
       "harvane-stats: --output names board/harvane.toml\n"},
      {{"--file", "board/callerlog.dat", "--history", "h.dat", "--html", "--output", "h.dat"},
       "harvane-stats: --output names the history file h.dat\n"},
      {{"--file", "board/callerlog.dat", "--render", "t.txt", "--output", "t.txt"},
       "harvane-stats: --output names the template t.txt\n"},
      {{"--file", "board/callerlog.dat", "--html", "--output", "board/callerlog.dat.node4.spool"},
       "harvane-stats: --output names a node's spool\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    testing::Capture out, err;
    EXPECT_EQ(statsMain(c.args, fs, out.file(), err.file(), std::chrono::milliseconds(0)), 2);
    EXPECT_EQ(err.text(), c.err + "Try 'harvane-stats --help'.\n");
  }
  EXPECT_EQ(fs.contents("board/callerlog.dat"), file);
  EXPECT_EQ(fs.contents("board/harvane.toml"), "[show]\nlast = 5\n");
  EXPECT_EQ(fs.contents("h.dat"), "");
  EXPECT_EQ(fs.contents("board/callerlog.dat.node4.spool"), "a session waiting");
  EXPECT_EQ(fs.contents("t.txt"), "{{#lastCallers}}{{userName}};{{/lastCallers}}\n");
}

}  // namespace
}  // namespace harvane::tools
