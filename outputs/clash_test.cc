// An output of harvane.toml that names a file the board keeps is left out,
// with a line that says which, and the others are still made. Files are
// told by what they are, not by how their names are spelt.
#include "outputs/clash.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "platform/memory_file.h"
#include "testsupport/program.h"
#include "testsupport/short_name.h"

namespace harvane::outputs {
namespace {

using namespace config;

TEST(Outputs, AnOutputThatNamesAFileTheRunNeedsIsLeftOut) {
  const Board board{"callerlog.dat", "harvane.toml", std::nullopt, std::nullopt};
  struct Case {
    const char* toml;
    std::vector<std::string> problems;
    std::vector<std::string> written;  // the bulletins, the page, the metrics file left in
  } cases[] = {
      {"[bulletin.a]\ntemplate = \"t/a.ans\"\noutput = \"./callerlog.dat\"\n"
       "[bulletin.b]\ntemplate = \"t/b.ans\"\noutput = \"B.ANS\"\n",
       {"harvane: ./callerlog.dat: not written: it names the statistics file callerlog.dat"},
       {"B.ANS"}},
      {"[history]\nfile = \"h.dat\"\n[page]\noutput = \"www/../h.dat\"\n",
       {"harvane: www/../h.dat: not written: it names the history file h.dat"},
       {}},
      {"[metrics]\nfile = \"harvane.toml\"\n", {"harvane: harvane.toml: not written: it names harvane.toml itself"}, {}},
      // A later bulletin's template is read after an earlier output is written.
      {"[bulletin.a]\ntemplate = \"t/a.ans\"\noutput = \"t/b.ans\"\n"
       "[bulletin.b]\ntemplate = \"t/b.ans\"\noutput = \"B.ANS\"\n",
       {"harvane: t/b.ans: not written: it names the template of [bulletin.b]"},
       {"B.ANS"}},
      {"[metrics]\nfile = \"A.ANS\"\n[bulletin.a]\ntemplate = \"t/a.ans\"\noutput = \"A.ANS\"\n"
       "[page]\noutput = \"A.ANS\"\n",
       {"harvane: A.ANS: not written: it names the output of [bulletin.a] too",
        "harvane: A.ANS: not written: it names the output of [bulletin.a] too"},
       {"A.ANS"}},
      // The first in the file is made, whatever the names' order.
      {"[bulletin.zeta]\ntemplate = \"t/z.ans\"\noutput = \"Z.ANS\"\n"
       "[bulletin.alpha]\ntemplate = \"t/a.ans\"\noutput = \"Z.ANS\"\n",
       {"harvane: Z.ANS: not written: it names the output of [bulletin.zeta] too"},
       {"Z.ANS"}},
      // Any node's spool, not only the running node's: another node's session waits there.
      {"[metrics]\nfile = \"callerlog.dat.node12.spool\"\n[page]\noutput = \"www/../callerlog.dat.node7.spool\"\n",
       {"harvane: www/../callerlog.dat.node7.spool: not written: it names a node's spool",
        "harvane: callerlog.dat.node12.spool: not written: it names a node's spool"},
       {}},
      // Any node's hook cursor and its lock: a replaced cursor hands the hook the past again, or loses sessions.
      {"[metrics]\nfile = \"callerlog.dat.node3.hook\"\n[page]\noutput = \"callerlog.dat.node1.hook.lock\"\n"
       "[bulletin.a]\ntemplate = \"t/a.ans\"\noutput = \"callerlog.dat.node1.hooks\"\n",
       {"harvane: callerlog.dat.node1.hook.lock: not written: it names a node's hook lock",
        "harvane: callerlog.dat.node3.hook: not written: it names a node's hook cursor"},
       {"callerlog.dat.node1.hooks"}},
      // A spool set aside holds the sessions that the sysop is to mend and put back.
      {"[metrics]\nfile = \"callerlog.dat.node3.spool.aside-1798126106\"\n"
       "[page]\noutput = \"callerlog.dat.node-2.spool.aside-1798126106-2\"\n"
       "[bulletin.a]\ntemplate = \"t/a.ans\"\noutput = \"callerlog.dat.node3.spool.asides\"\n",
       {"harvane: callerlog.dat.node-2.spool.aside-1798126106-2: not written: it names a node's spool set aside",
        "harvane: callerlog.dat.node3.spool.aside-1798126106: not written: it names a node's spool set aside"},
       {"callerlog.dat.node3.spool.asides"}},
      // Names of a spool's form that are no spool of this file.
      {"[metrics]\nfile = \"other.dat.node1.spool\"\n[page]\noutput = \"callerlog.dat.node01.spool\"\n"
       "[bulletin.a]\ntemplate = \"t/a.ans\"\noutput = \"callerlog.dat.node99999999.spool\"\n",
       {},
       {"callerlog.dat.node99999999.spool", "callerlog.dat.node01.spool", "other.dat.node1.spool"}},
      // A replace first writes OUTPUT.nodeN.tmp (OUTPUT.harvane-stats.tmp for harvane-stats), removing
      // what is there: a kept file at that name is lost as surely as one at the output's.
      {"[history]\nfile = \"index.html.node3.tmp\"\n[page]\noutput = \"index.html\"\n",
       {"harvane: index.html: not written: it names the history file index.html.node3.tmp by its temporary file"},
       {}},
      {"[history]\nfile = \"B.ANS.harvane-stats.tmp\"\n[bulletin.b]\ntemplate = \"t/a.ans\"\noutput = \"B.ANS\"\n",
       {"harvane: B.ANS: not written: it names the history file B.ANS.harvane-stats.tmp by its temporary file"},
       {}},
      {"[bulletin.a]\ntemplate = \"t/a.ans\"\noutput = \"A.ANS\"\n[metrics]\nfile = \"A.ANS.node2.tmp\"\n"
       "[page]\noutput = \"A.ANS.tmp\"\n",
       {"harvane: A.ANS.node2.tmp: not written: it names the temporary file of the output of [bulletin.a]"},
       {"A.ANS", "A.ANS.tmp"}},
      {"[history]\nfile = \"h.dat\"\n[metrics]\nfile = \"h.prom\"\n[page]\noutput = \"index.html\"\n"
       "[bulletin.a]\ntemplate = \"t/a.ans\"\noutput = \"A.ANS\"\n",
       {},
       {"A.ANS", "index.html", "h.prom"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml);
    platform::MemoryFileSystem fs;
    fs.put("t/a.ans", "");
    ExtensionsFile file = parseExtensions(c.toml, "harvane.toml");
    ASSERT_TRUE(file.problems.empty()) << file.problems.front();
    EXPECT_EQ(leaveOutClashes(fs, file.extensions, board), c.problems);
    std::vector<std::string> written;
    for (const auto& b : file.extensions.bulletins) written.push_back(b.outputPath);
    if (file.extensions.page) written.push_back(file.extensions.page->outputPath);
    if (file.extensions.metrics) written.push_back(file.extensions.metrics->file);
    EXPECT_EQ(written, c.written);
  }
}

// A history is appended to, and cut when its last entry is torn, through a
// link at its name: one that names another file the board keeps is not
// written at all. A node's spool is removed by the run that enters it, and
// a new history starts over an empty file, such as a caller log the host
// has just made.
TEST(Outputs, AHistoryThatNamesAnotherKeptFileIsLeftOut) {
  const Board board{"callerlog.dat", "harvane.toml", "board.cfg", "CALLER"};
  struct Case {
    const char* file;
    const char* problem;  // "" when the history is written
  } cases[] = {
      {"callerlog.dat.node1.spool", "a node's spool"},
      {"www/../callerlog.dat.node12.spool", "a node's spool"},
      {"callerlog.dat.node1.spool.aside-1798126106", "a node's spool set aside"},
      {"callerlog.dat.outputs.lock", "the outputs' lock callerlog.dat.outputs.lock"},
      {"callerlog.dat.node4.hook", "a node's hook cursor"},
      {"CALLER7", "the caller log CALLER7"},
      {"board.cfg", "the board configuration board.cfg"},
      {"t/a.ans", "the template of [bulletin.a]"},
      {"./callerlog.dat", "the statistics file callerlog.dat"},
      {"history.dat", ""},
      {"CALLER", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    platform::MemoryFileSystem fs;
    fs.put("t/a.ans", "");
    ExtensionsFile file = parseExtensions(
        "[history]\nfile = \"" + std::string(c.file) + "\"\n[bulletin.a]\ntemplate = \"t/a.ans\"\noutput = \"A.ANS\"\n",
        "harvane.toml");
    ASSERT_TRUE(file.problems.empty()) << file.problems.front();
    const std::vector<std::string> problems = leaveOutClashes(fs, file.extensions, board);
    if (*c.problem == '\0') {
      EXPECT_TRUE(problems.empty());
      EXPECT_TRUE(file.extensions.history);
    } else {
      EXPECT_EQ(problems, std::vector<std::string>{"harvane: " + std::string(c.file) +
                                                   ": not written as the history: it names " + c.problem});
      EXPECT_FALSE(file.extensions.history);
    }
    EXPECT_EQ(file.extensions.bulletins.size(), 1u);
  }
}

// The nodes' files are found by listing their directory: once for the
// history and every output together, whatever the number of families of
// files in it (spools, spools set aside, hook cursors and locks, caller
// logs) and of outputs judged.
TEST(Outputs, EachDirectoryIsListedOnceForTheHistoryAndTheOutputs) {
  // The in-memory file system, with its listings counted.
  struct Listing : platform::FileSystem {
    platform::MemoryFileSystem disk;
    std::map<std::string, int> listed;
    using Wait = std::chrono::milliseconds;
    using FilePtr = std::unique_ptr<platform::File>;
    FilePtr openShared(const std::string& p) override { return disk.openShared(p); }
    FilePtr openExclusive(const std::string& p, Wait w) override { return disk.openExclusive(p, w); }
    FilePtr openOwn(const std::string& p, bool create) override { return disk.openOwn(p, create); }
    FilePtr openForWriting(const std::string& p) override { return disk.openForWriting(p); }
    FilePtr createNew(const std::string& p) override { return disk.createNew(p); }
    FilePtr openSharedLocked(const std::string& p, Wait w) override { return disk.openSharedLocked(p, w); }
    void syncDirectoryOf(const std::string& p) override { disk.syncDirectoryOf(p); }
    void removeFile(const std::string& p) override { disk.removeFile(p); }
    void renameFile(const std::string& from, const std::string& to) override { disk.renameFile(from, to); }
    std::optional<std::uint64_t> sizeOf(const std::string& p) override { return disk.sizeOf(p); }
    bool isLoneFile(const std::string& p) override { return disk.isLoneFile(p); }
    std::optional<platform::FileId> identify(const std::string& p, platform::LastLink last) override {
      return disk.identify(p, last);
    }
    std::vector<std::string> namesIn(const std::string& directory) override {
      ++listed[directory];
      return disk.namesIn(directory);
    }
  } fs;
  fs.disk.put("callerlog.dat.node2.spool", "");
  fs.disk.put("CALLER1", "");
  ExtensionsFile file = parseExtensions(
      "[history]\nfile = \"history.dat\"\n[bulletin.a]\ntemplate = \"a.tpl\"\noutput = \"A.ANS\"\n"
      "[page]\noutput = \"index.html\"\n[metrics]\nfile = \"harvane.prom\"\n",
      "harvane.toml");
  ASSERT_TRUE(file.problems.empty()) << file.problems.front();
  const Board board{"callerlog.dat", "harvane.toml", "board.cfg", "CALLER"};
  EXPECT_TRUE(leaveOutClashes(fs, file.extensions, board).empty());
  EXPECT_EQ(fs.listed, (std::map<std::string, int>{{"", 1}}));
}

// Every node's caller log is kept, whichever node runs: the base name of
// the board configuration's 30th line and any node's number, as a run
// writes it, whether that node's log is there yet or not.
TEST(Outputs, EveryNodesCallerLogAndTheBoardConfigurationAreKept) {
  const Board board{"callerlog.dat", "harvane.toml", "board.cfg", "logs/CALLER"};
  struct Case {
    const char* output;
    const char* problem;  // "" when it is written
  } cases[] = {
      {"logs/CALLER2", "it names the caller log logs/CALLER2"},
      {"logs/CALLER1", "it names the caller log logs/CALLER1"},
      {"logs/./CALLER32767", "it names the caller log logs/CALLER32767"},
      {"logs/CALLER-4", "it names the caller log logs/CALLER-4"},
      {"logs/CALLER0", "it names the caller log logs/CALLER0"},
      {"board.cfg", "it names the board configuration board.cfg"},
      {"logs/CALLER32768", ""},  // no node number a run could have
      {"logs/CALLER02", ""},
      {"logs/CALLER", ""},
      {"logs/CALLER2.ANS", ""},
      {"CALLER2", ""},  // another directory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    platform::MemoryFileSystem fs;
    fs.put("logs/CALLER1", "node 1's log");
    fs.put("board.cfg", "");
    Extensions extensions;
    extensions.metrics = MetricsSettings{c.output};
    const auto problems = leaveOutClashes(fs, extensions, board);
    if (*c.problem == '\0') {
      EXPECT_TRUE(problems.empty()) << problems.front();
      EXPECT_TRUE(extensions.metrics);
    } else {
      EXPECT_EQ(problems, std::vector<std::string>{"harvane: " + std::string(c.output) + ": not written: " + c.problem});
      EXPECT_FALSE(extensions.metrics);
    }
  }
}

// The check on the real file system: one file whatever the spelling, links
// to directories followed as the system follows them, a link in the last
// place a file of its own (a replace renames over it), and a file under
// another name (a hard link, a name in another case on Windows, a short
// name, a \\?\ path) the same file.
TEST(Outputs, FilesAreToldByWhatTheyAreNotByTheirNames) {
  testing::TempDir dir;
  dir.write("callerlog.dat", "");
  dir.write("other.dat", "");
  dir.makeDirectory("sub");
  dir.makeDirectory("www");
  dir.makeDirectory("a directory with a long name");
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::string output;
    std::string kept;
    bool same;
  };
  std::vector<Case> cases = {
      {dir / "callerlog.dat", dir / "callerlog.dat", true},
      {dir / "sub/../callerlog.dat", dir / "callerlog.dat", true},
      {dir / "www//index.html", dir / "www/./index.html", true},
      {dir / "callerlog.dat", dir / "callerlog.dat.node1.spool", false},
      {dir / "www/index.html", dir / "index.html", false},
      {dir / "other.dat", dir / "callerlog.dat", false},
      {dir / "missing.dat", dir / "callerlog.dat", false},
      // Neither there: the directory and the name.
      {here + "/harvane-no-such-file.dat", "harvane-no-such-file.dat", true},
      {dir / "sub/../www/new.dat", dir / "www/new.dat", true},
  };
#ifdef _WIN32
  const std::string win = std::filesystem::path(dir.path()).make_preferred().string();
  auto shortName = [](const std::string& path) {
    const std::string name = testing::withShortLastName(path);
    EXPECT_NE(name, "") << "no short name of " << path;
    return name;
  };
  cases.insert(cases.end(), {
      {"\\\\?\\" + win + "\\callerlog.dat", dir / "callerlog.dat", true},
      {"\\\\?\\" + win + "\\CallerLog.DAT", dir / "callerlog.dat", true},
      {"\\\\.\\" + win + "\\callerlog.dat", dir / "callerlog.dat", true},
      {win + "\\CALLERLOG.DAT", dir / "callerlog.dat", true},
      {win + "\\callerlog.dat.", dir / "callerlog.dat", true},
      {win + "\\callerlog.dat  ", dir / "callerlog.dat", true},
      {shortName(win + "\\callerlog.dat"), dir / "callerlog.dat", true},
      // Not there yet: the directory, by any name, and the name in any case.
      {"\\\\?\\" + win + "\\History.dat", dir / "history.dat", true},
      {shortName(win + "\\a directory with a long name") + "\\H.DAT", dir / "a directory with a long name/h.dat", true},
      {win + "\\sub\\..\\www\\NEW.dat.", dir / "www/new.dat", true},
      {"\\\\?\\" + win + "\\other.dat", dir / "callerlog.dat", false},
  });
#else
  // A link to a directory on the way is followed (".." out of where it
  // points); a link in the last place is a file of its own.
  EXPECT_EQ(::symlink(".", (dir / "here").c_str()), 0);
  EXPECT_EQ(::symlink("callerlog.dat", (dir / "stats-link").c_str()), 0);
  EXPECT_EQ(::link((dir / "callerlog.dat").c_str(), (dir / "hard-link").c_str()), 0);
  cases.insert(cases.end(), {
      {dir / "here/callerlog.dat", dir / "callerlog.dat", true},
      {dir / "here/here/../callerlog.dat", dir / "callerlog.dat", false},  // out of the directory
      {dir / "stats-link", dir / "callerlog.dat", false},
      {dir / "callerlog.dat", dir / "stats-link", true},  // the file a kept link reads
      {dir / "hard-link", dir / "callerlog.dat", true},
      {dir / "callerlog.dat", dir / "hard-link", true},
  });
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output + " and " + c.kept);
    ClashCheck check(platform::systemFileSystem());
    check.keep({c.kept, "the kept file"});
    EXPECT_EQ(check.clashOf(c.output), c.same ? std::optional<std::string>("the kept file") : std::nullopt);
  }
#ifdef _WIN32
  // A stream is written into the file that holds it, which may be a kept
  // file before that file is there for the check to find.
  ClashCheck check(platform::systemFileSystem());
  check.keep({dir / "history.dat", "the history file"});
  for (const std::string& stream : {win + "\\callerlog.dat::$DATA", win + "\\history.dat:page", win + "\\x:y"}) {
    EXPECT_EQ(check.clashOf(stream), "a stream of a file (a name with ':')") << stream;
  }
#endif
}

// A node's caller log that is there under another name (a hard link, or on
// Windows its short name) is that node's log too.
TEST(Outputs, ANodesCallerLogUnderAnotherNameIsKept) {
  testing::TempDir dir;
  dir.write("CALLER12345", "node 12345's log");
  dir.write("board.cfg", "");
#ifdef _WIN32
  const std::string other = testing::withShortLastName(dir / "CALLER12345");
  ASSERT_NE(other, "") << "no short name";
#else
  const std::string other = dir / "a-name-of-its-own";
  ASSERT_EQ(::link((dir / "CALLER12345").c_str(), other.c_str()), 0);
#endif
  Board board{dir / "callerlog.dat", dir / "harvane.toml", dir / "board.cfg", dir / "CALLER"};
  ClashCheck check(platform::systemFileSystem());
  for (const BoardFile& f : boardFiles(board, Extensions{})) check.keep(f);
  EXPECT_EQ(check.clashOf(other), "the caller log " + (dir / "CALLER12345"));
  EXPECT_EQ(check.clashOf(dir / "CALLER12345.copy"), std::nullopt);
}

}  // namespace
}  // namespace harvane::outputs
