// harvane-stats' command line: values joined with '=' or apart, --help and
// --version, and the usage errors, each with its status.
#include <gtest/gtest.h>

#include <map>

#include "platform/memory_file.h"
#include "testsupport/board.h"
#include "testsupport/capture.h"
#include "testsupport/command_line.h"
#include "testsupport/history.h"
#include "testsupport/program.h"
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
      {{"--csv", "--csv-raw"}, 2, "", "harvane-stats: --csv-raw excludes --json and --csv" + tryHelp},
      {{"--render", "t", "--html"}, 2, "", "harvane-stats: --render and --html exclude each other" + tryHelp},
      {{"--output", "x"}, 2, "", "harvane-stats: --output needs --render or --html" + tryHelp},
      {{"--html", "--encoding", "utf-8"}, 2, "", "harvane-stats: --encoding needs --render" + tryHelp},
      {{"--render", "t", "--encoding", "latin1"}, 2, "",
       "harvane-stats: --encoding is cp437, utf-8 or html, not 'latin1'" + tryHelp},
      {{"--html", "--top", "3"}, 2, "", "harvane-stats: --render and --html take no other output option" + tryHelp},
      {{"--render", "t.ans"}, 1, "", "harvane-stats: callerlog.dat: open failed: No such file or directory\n"},
      // A path or a value is shown on its message's one line, and sends the terminal no control.
      {{"--file", "a\x1b[2J\nb.dat"}, 1, "", "harvane-stats: a\\u001B[2J\\nb.dat: open failed: No such file or directory\n"},
      {{"--history", "h\r.dat"}, 1, "", "harvane-stats: h\\r.dat: open failed: No such file or directory\n"},
      {{"--last", "\x1b[31m"}, 2, "", "harvane-stats: --last needs a number of sessions, not '\\u001B[31m'" + tryHelp},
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
  const std::string unread = "harvane-stats: not rendered: harvane.toml cannot be read, and what its [show] hides would be shown\n";
  // harvane.toml as a directory: nothing of it can be read.
  const std::string directory = "/";
  struct Case {
    std::string toml;  // harvane.toml beside callerlog.dat, if any
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"", {"--render", "t.ans"}, "harvane-stats: t.ans: open failed: No such file or directory\n"},
      {directory, {"--html"}, "harvane-stats: harvane.toml: open failed: Is a directory\n" + unread},
      {directory, {"--render", "t.txt", "--output", "index.html"},
       "harvane-stats: harvane.toml: open failed: Is a directory\n" + unread},
      {"[show\nlast = 5\n", {"--html"}, "harvane-stats: harvane.toml:1:6: Error while parsing table header: expected ']', saw '\\n'\n" + unread},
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
    if (c.toml == directory) {
      fs.putDirectory("harvane.toml");
    } else if (!c.toml.empty()) {
      fs.put("harvane.toml", c.toml);
    }
    testing::Capture out, err;
    EXPECT_EQ(statsMain(c.args, fs, out.file(), err.file(), std::chrono::milliseconds(0)), 1);
    EXPECT_EQ(err.text(), c.err);
    EXPECT_EQ(out.text(), "");
    EXPECT_FALSE(fs.exists("index.html"));
  }
}

// A display on demand is the one a run makes: its days come from the
// history that harvane.toml names, its time zone is the board's as the
// history's newest session recorded it (not this command's TZ), and
// "--output -" is standard output.
TEST(StatsCommandLine, RendersTheDisplayARunWouldMake) {
  const std::string withHistory = "[history]\nfile = \"h.dat\"\n";
  // Two hours east of UTC, as the board's run recorded it; the tests run in UTC.
  const std::string twoHoursEast = "+02:00\n";
  struct Case {
    std::string toml;
    std::vector<std::string> args;
    std::string source;
    std::string zone;
  } cases[] = {
      {withHistory, {"--render", "t.txt"}, "history", twoHoursEast},
      {withHistory, {"--render", "t.txt", "--output", "-"}, "history", twoHoursEast},
      {"", {"--history", "h.dat", "--render", "t.txt"}, "history", twoHoursEast},
      {"", {"--render", "t.txt", "--output", "-"}, "ring", "Z\n"},  // no history: the zone of TZ
      {"[history]\nfile = \"none.dat\"\n", {"--render", "t.txt"}, "ring", "Z\n"},  // as a run, when there is none yet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml + c.args.front() + " " + c.args.back());
    platform::MemoryFileSystem fs;
    const record::SessionRecord session = testing::sessionRecord({{"node", 1}, {"kind", 1}, {"userName", "ANNA LEE"}});
    stats::updateStatsFile(fs, "callerlog.dat", session, 1797908854, std::chrono::milliseconds(0));
    fs.put("h.dat", testing::historyFileOf({{{1797908854, 7200}, session}}));
    fs.put("t.txt", "{{source}} {{generated.iso}}\n");
    if (!c.toml.empty()) fs.put("harvane.toml", c.toml);
    testing::Capture out, err;
    EXPECT_EQ(statsMain(c.args, fs, out.file(), err.file(), std::chrono::milliseconds(0)), 0) << err.text();
    EXPECT_EQ(err.text(), "");
    const std::string text = out.text();
    EXPECT_EQ(text.rfind(c.source + " ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), c.zone.size())), c.zone) << text;
    EXPECT_FALSE(fs.exists("-"));
  }
}

// --output never replaces what the command reads nor a file the board
// keeps: the file, the history, the template, the harvane.toml beside the
// file and what it names (its history, its templates), the board
// configuration that PCBDAT names and every node's caller log and spool.
TEST(StatsCommandLine, AnOutputThatNamesAFileOfTheBoardIsAUsageError) {
  platform::MemoryFileSystem fs;
  stats::updateStatsFile(fs, "board/callerlog.dat", testing::sessionRecord({{"node", 1}, {"kind", 1}}), 1797908854,
                         std::chrono::milliseconds(0));
  const std::string toml =
      "[history]\nfile = \"history.dat\"\n[show]\nlast = 5\n"
      "[bulletin.today]\ntemplate = \"templates/today.ans\"\noutput = \"TODAY.ANS\"\n";
  fs.put("board/harvane.toml", toml);
  fs.put("t.txt", "{{#lastCallers}}{{userName}};{{/lastCallers}}\n");
  fs.put("h.dat", "");
  fs.put("history.dat", "the history");
  fs.put("templates/today.ans", "{{today.calls}}");
  fs.put("board/callerlog.dat.node4.spool", "a session waiting");
  fs.put("board.cfg", testing::boardFile("logs/CALLER"));
  fs.put("logs/CALLER1", "node 1's log");
  fs.put("logs/CALLER2", "node 2's log");
  const std::map<std::string, std::string> before = {
      {"board/callerlog.dat", fs.contents("board/callerlog.dat")}, {"board/harvane.toml", toml},
      {"h.dat", ""}, {"history.dat", "the history"}, {"templates/today.ans", "{{today.calls}}"},
      {"board/callerlog.dat.node4.spool", "a session waiting"}, {"board.cfg", fs.contents("board.cfg")},
      {"logs/CALLER2", "node 2's log"}, {"t.txt", fs.contents("t.txt")}};
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--html", "--output", "board/./callerlog.dat"},
       "harvane-stats: --output names the statistics file board/callerlog.dat\n"},
      {{"--html", "--output", "board/harvane.toml"}, "harvane-stats: --output names board/harvane.toml itself\n"},
      {{"--history", "h.dat", "--html", "--output", "h.dat"},
       "harvane-stats: --output names the history file h.dat\n"},
      {{"--render", "t.txt", "--output", "t.txt"}, "harvane-stats: --output names the template t.txt\n"},
      {{"--html", "--output", "board/callerlog.dat.node4.spool"}, "harvane-stats: --output names a node's spool\n"},
      {{"--html", "--output", "board/callerlog.dat.node9.spool"}, "harvane-stats: --output names a node's spool\n"},
      // What harvane.toml names, though the command reads another history.
      {{"--html", "--output", "history.dat"}, "harvane-stats: --output names the history file history.dat\n"},
      {{"--history", "h.dat", "--html", "--output", "./history.dat"},
       "harvane-stats: --output names the history file history.dat\n"},
      {{"--html", "--output", "templates/today.ans"},
       "harvane-stats: --output names the template of [bulletin.today]\n"},
      {{"--html", "--output", "board.cfg"}, "harvane-stats: --output names the board configuration board.cfg\n"},
      {{"--html", "--output", "logs/CALLER2"}, "harvane-stats: --output names the caller log logs/CALLER2\n"},
      {{"--render", "t.txt", "--output", "logs/CALLER7"}, "harvane-stats: --output names the caller log logs/CALLER7\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = {"--file", "board/callerlog.dat"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testing::Capture out, err;
    EXPECT_EQ(statsMain(args, fs, out.file(), err.file(), std::chrono::milliseconds(0), "board.cfg"), 2);
    EXPECT_EQ(err.text(), c.err + "Try 'harvane-stats --help'.\n");
  }
  for (const auto& [path, bytes] : before) EXPECT_EQ(fs.contents(path), bytes) << path;
  EXPECT_FALSE(fs.exists("logs/CALLER7"));
  // A run's output is a display as this one is: the next run replaces it again.
  testing::Capture out, err;
  EXPECT_EQ(statsMain({"--file", "board/callerlog.dat", "--html", "--output", "TODAY.ANS"}, fs, out.file(),
                      err.file(), std::chrono::milliseconds(0), "board.cfg"),
            0)
      << err.text();
  EXPECT_EQ(fs.contents("TODAY.ANS").rfind("<!DOCTYPE html>", 0), 0u);
}

// With PCBDAT set but its file not to be read, the caller logs are not
// known, and nothing is replaced.
TEST(StatsCommandLine, AnOutputWithABoardConfigurationThatCannotBeReadIsNotWritten) {
  platform::MemoryFileSystem fs;
  stats::updateStatsFile(fs, "callerlog.dat", testing::sessionRecord({{"node", 1}, {"kind", 1}}), 1797908854,
                         std::chrono::milliseconds(0));
  fs.put("short.cfg", "one line\n");
  const std::pair<const char*, const char*> cases[] = {
      {"missing.cfg", "harvane-stats: --output: Can't open missing.cfg, so the caller logs that it must not replace "
                      "are not known\n"},
      {"short.cfg", "harvane-stats: --output: short.cfg has fewer than 30 lines, so the caller logs that it must not "
                    "replace are not known\n"},
  };
  for (const auto& [configuration, message] : cases) {
    testing::Capture out, err;
    EXPECT_EQ(statsMain({"--html", "--output", "index.html"}, fs, out.file(), err.file(), std::chrono::milliseconds(0),
                        configuration),
              1);
    EXPECT_EQ(err.text(), message);
    EXPECT_FALSE(fs.exists("index.html"));
  }
}

// The page and the bulletins are made at the time HARVANE_NOW gives, as a
// run's; a value of another form is a usage error of any command.
TEST(StatsCommandLine, HarvaneNowIsTheTimeTheDisplaysAreMadeAt) {
  testing::TempDir dir;
  dir.copyFrom(HARVANE_EXAMPLE_DIR);
  dir.write("harvane.toml", "");
  const auto run = [&](const char* binary, const std::string& now, std::vector<std::string> args) {
    testing::RunOptions options;
    options.args = std::move(args);
    return testing::runProgram(binary, dir.path(), {"TZ=UTC0", "PCBDAT=board.cfg", "PCBNODE=1", "HARVANE_NOW=" + now},
                               options);
  };
  ASSERT_EQ(run(HARVANE_BINARY, "2026-12-22T09:30:00", {}).status, 0);
  for (const char* made : {"2026-12-22T10:15:00", "2027-01-05T08:00:00"}) {
    const auto page = run(HARVANE_STATS_BINARY, made, {"--html"});
    EXPECT_EQ(page.status, 0) << page.err;
    const std::string shown = std::string(made).substr(0, 10) + " at " + std::string(made).substr(11, 5);
    EXPECT_NE(page.out.find("Made " + shown + ","), std::string::npos) << made;
  }
  const std::vector<std::string> commands[] = {{"--html"}, {"--last", "1"}};
  for (const std::vector<std::string>& args : commands) {
    const auto refused = run(HARVANE_STATS_BINARY, "2026-12-22 10:15", args);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "harvane-stats: HARVANE_NOW is '2026-12-22 10:15', not a time of the local clock YYYY-MM-DDTHH:MM:SS\n");
  }
}

}  // namespace
}  // namespace harvane::tools
