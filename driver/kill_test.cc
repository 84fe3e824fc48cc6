// Kills the real program just before each of its writes and syncs of
// callerlog.dat, with strace's fault injection, and checks that the file
// holds the old state or the new one, and that the next run succeeds.
#include <gtest/gtest.h>

#include <cstdlib>

#include "testsupport/board.h"
#include "testsupport/fixtures.h"
#include "testsupport/program.h"
#include "testsupport/stats_file.h"

namespace harvane {
namespace {

using testing::blockOf;
using testing::kSeparator;
using testing::records;
using testing::runProgram;
using testing::TempDir;

const std::vector<std::string> kEnv = {"PCBDAT=" + testing::kBoardFile, "PCBNODE=1", "TZ=UTC"};


void prepare(const TempDir& dir) {
  dir.write(testing::kBoardFile, testing::boardFile("LOG"));
  dir.write("LOG1", records({kSeparator, "12-22-26 (10:00) (1) ANNA LEE (9600) at: OSLO",
                             "      Batch Dnld: 2 Bytes: 2.000 Avg. CPS: 1", "12-22-26 (11:00) Off Normally",
                             kSeparator}));
}

std::string stats(const TempDir& dir) { return testing::readWholeFile(dir / "callerlog.dat"); }

std::int32_t calls(const std::string& file) {
  if (file.size() < record::kBlockSize) return 0;
  record::StatsBlock b = blockOf(file);
  return b.callersToday.calls + b.callersPreviousDay.calls;
}

enum class State { Old, New, Other };

// What a run left, measured against the file before it (`old`, empty when
// there was none) and what an uninterrupted run made of it (`reference`).
State classify(const std::string& old, const std::string& reference, const std::string& now) {
  if (now == old) return State::Old;
  if (old.empty()) {
    // A file that was only just created may be left empty.
    if (now.empty()) return State::Old;
  } else if (now.size() == old.size() && now.compare(0, 364, old, 0, 364) == 0) {
    // The slot written first, with nothing pointing at it yet.
    std::size_t slot = 364 + 132 * static_cast<std::size_t>(blockOf(reference).header.newestSlot);
    std::string expected = old;
    expected.replace(slot, 132, reference, slot, 132);
    if (now == expected) return State::Old;
  }
  if (now.size() == reference.size() && now.compare(0, 12, reference, 0, 12) == 0 &&
      now.compare(364, std::string::npos, reference, 364, std::string::npos) == 0 &&
      calls(now) == calls(old) + 1) {
    return State::New;
  }
  return State::Other;
}

void killAtEachWriteAndSync(bool update) {
  for (const char* call : {"write", "fsync"}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(update ? "update" : "creation") + ", killed at " + call + " " +
                   std::to_string(n));
      TempDir dir;
      prepare(dir);
      if (update) {
        ASSERT_EQ(runProgram(HARVANE_BINARY, dir.path(), kEnv).status, 0);
      }
      const std::string old = stats(dir);

      TempDir referenceDir;
      prepare(referenceDir);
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
        EXPECT_EQ(classify(old, reference, left), State::New);
        EXPECT_GT(n, 1) << "no " << call << " on callerlog.dat at all";
        break;
      }
      ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.out << killed.err;
      State state = classify(old, reference, left);
      EXPECT_NE(state, State::Other);

      auto next = runProgram(HARVANE_BINARY, dir.path(), kEnv);
      EXPECT_EQ(next.status, 0) << next.out;
      EXPECT_EQ(calls(stats(dir)), calls(left) + 1) << "the next run is counted";
      EXPECT_EQ(stats(dir).size(), 132496u);
    }
  }
}

TEST(KilledRun, CreationLeavesNoFileOrTheNewOne) { killAtEachWriteAndSync(false); }

TEST(KilledRun, UpdateLeavesTheOldStateOrTheNewOne) { killAtEachWriteAndSync(true); }

}  // namespace
}  // namespace harvane
