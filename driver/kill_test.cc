// Kills the real program just before each of its writes and syncs of
// callerlog.dat, with strace's fault injection, and checks that the file
// holds the old state or the new one, and that the next run succeeds.
#include <gtest/gtest.h>

#include <cstdlib>

#include "testsupport/board.h"
#include "testsupport/fixtures.h"
#include "testsupport/program.h"
#include "testsupport/records.h"
#include "testsupport/ring.h"
#include "testsupport/stats_file.h"

namespace harvane {
namespace {

using testing::blockOf;
using testing::kSeparator;
using testing::records;
using testing::runProgram;
using testing::TempDir;

const std::vector<std::string> kEnv = {"PCBDAT=" + testing::kBoardFile, "PCBNODE=1", "TZ=UTC"};


const std::string kEarlier = records({kSeparator, "12-22-26 (09:00) (1) BO BERG (2400) at: BERGEN",
                                      "12-22-26 (09:30) Off Normally", kSeparator});
const std::string kSession = records({kSeparator, "12-22-26 (10:00) (1) ANNA LEE (9600) at: OSLO",
                                      "      Batch Dnld: 2 Bytes: 2.000 Avg. CPS: 1", "12-22-26 (11:00) Off Normally",
                                      kSeparator});

enum class Start { NoFile, PartlyFilled, FullRing };

std::string stats(const TempDir& dir) { return testing::readWholeFile(dir / "callerlog.dat"); }

std::int32_t calls(const std::string& file) {
  if (file.size() < record::kBlockSize) return 0;
  record::StatsBlock b = blockOf(file);
  return b.callersToday.calls + b.callersPreviousDay.calls;
}

// A board whose callerlog.dat is as `start` says, with the session of
// kSession still to be entered.
void prepare(const TempDir& dir, Start start) {
  dir.write(testing::kBoardFile, testing::boardFile("LOG"));
  if (start != Start::NoFile) {
    dir.write("LOG1", kEarlier);
    ASSERT_EQ(runProgram(HARVANE_BINARY, dir.path(), kEnv).status, 0);
  }
  if (start == Start::FullRing) {
    std::string full = stats(dir);
    for (std::int32_t slot = 1; slot <= 1000; ++slot) {
      full.replace(record::slotOffset(slot), record::kSlotSize,
                   testing::bytesOf(testing::sessionRecord({{"node", 2}, {"kind", 1}, {"logStart", slot}})));
    }
    // Node 1's earlier session is the oldest: the update lets it go.
    record::StatsBlock block = blockOf(full);
    block.header = {1000, 0, 1000};
    full.replace(0, record::kBlockSize, testing::bytesOf(block));
    dir.write("callerlog.dat", full);
  }
  dir.write("LOG1", kSession);
}

const char* name(Start start) {
  return start == Start::NoFile ? "creation" : start == Start::PartlyFilled ? "update" : "update of a full ring";
}

void killAtEachWriteAndSync(Start start) {
  for (const char* call : {"write", "fsync"}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(name(start)) + ", killed at " + call + " " + std::to_string(n));
      TempDir dir;
      prepare(dir, start);
      const std::string old = stats(dir);

      TempDir referenceDir;
      prepare(referenceDir, start);
      if (!old.empty()) referenceDir.write("callerlog.dat", old);
      ASSERT_EQ(runProgram(HARVANE_BINARY, referenceDir.path(), kEnv).status, 0);
      const std::string reference = stats(referenceDir);

      testing::RunOptions strace;
      strace.args = {"-qq", "-o", "/dev/null", "-P", dir / "callerlog.dat", "-e",
                     std::string("trace=") + call, "-e",
                     std::string("inject=") + call + ":signal=SIGKILL:when=" + std::to_string(n),
                     HARVANE_BINARY};
      // LeakSanitizer, in a sanitizer build, cannot work under ptrace.
      std::vector<std::string> env = kEnv;
      env.push_back("ASAN_OPTIONS=detect_leaks=0");
      auto killed = runProgram(HARVANE_STRACE, dir.path(), env, strace);
      const std::string left = stats(dir);
      if (killed.status == 0) {
        // No such call any more: the run went through.
        EXPECT_TRUE(testing::sameRing(left, reference));
        EXPECT_GT(n, 1) << "no " << call << " on callerlog.dat at all";
        break;
      }
      ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.out << killed.err;
      EXPECT_TRUE(testing::oldOrNew(old, reference, left));

      // The next run, on the same caller log, has the session counted once.
      auto next = runProgram(HARVANE_BINARY, dir.path(), kEnv);
      EXPECT_EQ(next.status, 0) << next.out;
      EXPECT_EQ(calls(stats(dir)), calls(old) + 1) << "the session is counted once";
      EXPECT_TRUE(testing::sameRing(stats(dir), reference));
    }
  }
}

TEST(KilledRun, CreationLeavesNoFileOrTheNewOne) { killAtEachWriteAndSync(Start::NoFile); }

TEST(KilledRun, UpdateLeavesTheOldStateOrTheNewOne) { killAtEachWriteAndSync(Start::PartlyFilled); }

TEST(KilledRun, UpdateOfAFullRingNeverShowsASessionOutOfPlace) { killAtEachWriteAndSync(Start::FullRing); }

}  // namespace
}  // namespace harvane
