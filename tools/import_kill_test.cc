// Kills the real harvane-import just before each of its writes, syncs and
// renames of the history and of the new file beside it, with strace's fault
// injection, and checks that the history is the old one or the new one,
// whole, and that the next import makes it as an uninterrupted one does.
#include <gtest/gtest.h>

#include <csignal>
#include <map>

#include "testsupport/board.h"
#include "testsupport/fixtures.h"
#include "testsupport/program.h"

namespace harvane {
namespace {

using testing::kSeparator;
using testing::records;
using testing::runProgram;
using testing::TempDir;

const std::vector<std::string> kEnv = {"PCBDAT=" + testing::kBoardFile, "PCBNODE=1", "TZ=UTC"};
const std::string kFirst = records({kSeparator, "12-22-26 (09:00) (1) BO BERG (2400) at: BERGEN",
                                    "12-22-26 (09:30) Off Normally", kSeparator});
const std::string kMore = records({"12-22-26 (10:00) (1) ANNA LEE (9600) at: OSLO", "12-22-26 (11:00) Off Normally",
                                   kSeparator});

std::string history(const TempDir& dir) { return testing::readWholeFile(dir / "history.dat"); }

const char* const kFiles[] = {"board.cfg", "harvane.toml", "LOG1", "LOG2", "callerlog.dat", "history.dat"};

// A board whose history a run started with BO BERG's session; the logs hold
// more since.
void prepare(const TempDir& dir) {
  dir.write(testing::kBoardFile, testing::boardFile("LOG"));
  dir.write("harvane.toml", "[history]\nfile = \"history.dat\"\n");
  dir.write("LOG1", kFirst);
  ASSERT_EQ(runProgram(HARVANE_BINARY, dir.path(), kEnv).status, 0);
  dir.write("LOG1", kFirst + kMore);
  dir.write("LOG2", records({kSeparator, "12-22-26 (09:15) (1) PER NILSEN (2400) at: BODO",
                             "12-22-26 (09:20) Off Normally", kSeparator}));
}

TEST(KilledImport, LeavesTheOldHistoryOrTheNewOne) {
  // Every board starts as this one: the run's stamp is of its own second.
  TempDir start;
  prepare(start);
  std::map<std::string, std::string> files;
  for (const char* name : kFiles) files[name] = testing::readWholeFile(start / name);
  const std::string old = files["history.dat"];
  TempDir referenceDir;
  for (const auto& [name, bytes] : files) referenceDir.write(name, bytes);
  ASSERT_EQ(runProgram(HARVANE_IMPORT_BINARY, referenceDir.path(), kEnv).status, 0);
  const std::string made = history(referenceDir);
  ASSERT_EQ(made.size(), 16u + 3 * 144);

  for (const char* calls : {"write", "fsync", "rename"}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string("killed at ") + calls + " " + std::to_string(n));
      TempDir dir;
      for (const auto& [name, bytes] : files) dir.write(name, bytes);
      testing::RunOptions strace;
      strace.args = {"-qq", "-o", "/dev/null"};
      // strace tells the files of writes and syncs by their descriptors; a
      // rename names them relative to the directory, which -P does not
      // match, and the import renames nothing else.
      if (std::string(calls) != "rename") {
        strace.args.insert(strace.args.end(), {"-P", dir / "history.dat", "-P", dir / "history.dat.import.tmp"});
      }
      strace.args.insert(strace.args.end(), {"-e", std::string("trace=") + calls, "-e",
                                             std::string("inject=") + calls + ":signal=SIGKILL:when=" + std::to_string(n),
                                             HARVANE_IMPORT_BINARY});
      std::vector<std::string> env = kEnv;
      env.push_back("ASAN_OPTIONS=detect_leaks=0");
      const auto killed = runProgram(HARVANE_STRACE, dir.path(), env, strace);
      if (killed.status == 0) {
        EXPECT_EQ(history(dir), made);
        EXPECT_GT(n, 1) << "no " << calls << " on the history at all";
        break;
      }
      ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.out << killed.err;
      const std::string left = history(dir);
      EXPECT_TRUE(left == old || left == made) << "a history neither as it was nor as the import makes it";
      const auto next = runProgram(HARVANE_IMPORT_BINARY, dir.path(), kEnv);
      EXPECT_EQ(next.status, 0) << next.out << next.err;
      EXPECT_EQ(history(dir), made);
    }
  }
}

}  // namespace
}  // namespace harvane
