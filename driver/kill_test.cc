// Kills the real program just before each of its writes and syncs of
// callerlog.dat and of the history, with strace's fault injection, and
// checks that callerlog.dat holds the old state or the new one, that the
// history holds whole entries of what it would hold, and that the next run
// succeeds and leaves both as an uninterrupted run would. Then kills it at
// each step of a run with a hook, and checks that every recorded session
// reaches the hook, none twice once the hook's cursor shows it taken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include <nlohmann/json.hpp>

#include "testsupport/board.h"
#include "testsupport/fixtures.h"
#include "testsupport/history.h"
#include "testsupport/hook_cursor.h"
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
// The history that harvane.toml asks for, if any, before the run.
enum class History { NotKept, New, InStep, Behind };

std::string stats(const TempDir& dir) { return testing::readWholeFile(dir / "callerlog.dat"); }
std::string history(const TempDir& dir) { return testing::readWholeFile(dir / "history.dat"); }

// The sessions of a history's whole entries, without their runs' times.
std::vector<record::SessionRecord> sessionsOf(const std::string& file) {
  std::vector<record::SessionRecord> out;
  for (const auto& e : testing::historyEntries(file)) out.push_back(e.session);
  return out;
}

record::SessionRecord nodeTwoSession(std::int32_t slot) {
  return testing::sessionRecord({{"node", 2}, {"kind", 1}, {"logStart", slot}});
}

std::int32_t calls(const std::string& file) {
  if (file.size() < record::kBlockSize) return 0;
  record::StatsBlock b = blockOf(file);
  return b.callersToday.calls + b.callersPreviousDay.calls;
}

// A board whose callerlog.dat and history are as `start` and `kept` say,
// with the session of kSession still to be entered.
void prepare(const TempDir& dir, Start start, History kept) {
  dir.write(testing::kBoardFile, testing::boardFile("LOG"));
  if (kept != History::NotKept) dir.write("harvane.toml", "[history]\nfile = \"history.dat\"\n");
  if (start != Start::NoFile) {
    dir.write("LOG1", kEarlier);
    ASSERT_EQ(runProgram(HARVANE_BINARY, dir.path(), kEnv).status, 0);
  }
  if (start == Start::FullRing) {
    std::string full = stats(dir);
    for (std::int32_t slot = 1; slot <= 1000; ++slot) {
      full.replace(record::slotOffset(slot), record::kSlotSize, testing::bytesOf(nodeTwoSession(slot)));
    }
    // Node 1's earlier session is the oldest: the update lets it go.
    record::StatsBlock block = blockOf(full);
    block.header = {1000, 0, 1000};
    full.replace(0, record::kBlockSize, testing::bytesOf(block));
    dir.write("callerlog.dat", full);
    if (kept == History::InStep) {
      // The history holds the whole ring, as it would have kept it.
      std::vector<record::HistoryEntry> entries;
      for (const auto& s : testing::shownSessions(full)) entries.insert(entries.begin(), {{1797935400, 0}, s});
      dir.write("history.dat", testing::historyFileOf(entries));
    }
  }
  if (kept == History::Behind) {
    // Three sessions of node 2 that a run recorded and did not append.
    std::string behind = stats(dir);
    for (std::int32_t slot = 1; slot <= 3; ++slot) {
      behind.replace(record::slotOffset(slot), record::kSlotSize, testing::bytesOf(nodeTwoSession(slot)));
    }
    record::StatsBlock block = blockOf(behind);
    block.header.newestSlot = 3;
    behind.replace(0, record::kBlockSize, testing::bytesOf(block));
    dir.write("callerlog.dat", behind);
  }
  dir.write("LOG1", kSession);
}

const char* name(Start start) {
  return start == Start::NoFile ? "creation" : start == Start::PartlyFilled ? "update" : "update of a full ring";
}

void killAtEachWriteAndSync(Start start, History kept = History::NotKept) {
  for (const char* call : {"write", "fsync"}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(name(start)) + (kept == History::NotKept ? "" : " with a history") + ", killed at " +
                   call + " " + std::to_string(n));
      TempDir dir;
      prepare(dir, start, kept);
      const std::string old = stats(dir);
      const std::string oldHistory = history(dir);

      TempDir referenceDir;
      prepare(referenceDir, start, kept);
      if (!old.empty()) referenceDir.write("callerlog.dat", old);
      if (!oldHistory.empty()) referenceDir.write("history.dat", oldHistory);
      ASSERT_EQ(runProgram(HARVANE_BINARY, referenceDir.path(), kEnv).status, 0);
      const std::string reference = stats(referenceDir);
      const auto referenceSessions = sessionsOf(history(referenceDir));

      testing::RunOptions strace;
      strace.args = {"-qq", "-o", "/dev/null", "-P", dir / "callerlog.dat", "-P", dir / "history.dat", "-e",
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
        EXPECT_EQ(sessionsOf(history(dir)), referenceSessions);
        EXPECT_GT(n, 1) << "no " << call << " on callerlog.dat at all";
        break;
      }
      ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.out << killed.err;
      EXPECT_TRUE(testing::oldOrNew(old, reference, left));
      // Whole entries of what the history would hold, no fewer than it held.
      const auto leftSessions = sessionsOf(history(dir));
      EXPECT_GE(leftSessions.size(), sessionsOf(oldHistory).size());
      EXPECT_LE(leftSessions.size(), referenceSessions.size());
      EXPECT_TRUE(std::equal(leftSessions.begin(), leftSessions.end(), referenceSessions.begin()));

      // The next run, on the same caller log, has the session counted once,
      // and the history as the run that went through left it.
      auto next = runProgram(HARVANE_BINARY, dir.path(), kEnv);
      EXPECT_EQ(next.status, 0) << next.out << next.err;
      EXPECT_EQ(calls(stats(dir)), calls(old) + 1) << "the session is counted once";
      EXPECT_TRUE(testing::sameRing(stats(dir), reference));
      EXPECT_EQ(sessionsOf(history(dir)), referenceSessions);
      if (kept != History::NotKept) {
        EXPECT_TRUE(testing::historyKeepsUpWithRing(history(dir), stats(dir)));
      }
    }
  }
}

TEST(KilledRun, CreationLeavesNoFileOrTheNewOne) { killAtEachWriteAndSync(Start::NoFile); }

TEST(KilledRun, UpdateLeavesTheOldStateOrTheNewOne) { killAtEachWriteAndSync(Start::PartlyFilled); }

TEST(KilledRun, UpdateOfAFullRingNeverShowsASessionOutOfPlace) { killAtEachWriteAndSync(Start::FullRing); }

TEST(KilledRun, CreationOfTheHistoryLeavesNoneOrWholeEntries) { killAtEachWriteAndSync(Start::NoFile, History::New); }

TEST(KilledRun, AppendInStepWithTheRingLeavesWholeEntries) {
  killAtEachWriteAndSync(Start::PartlyFilled, History::InStep);
}

TEST(KilledRun, CatchingUpWithTheRingLeavesWholeEntries) {
  killAtEachWriteAndSync(Start::PartlyFilled, History::Behind);
}

TEST(KilledRun, AppendAfterAFullRingLeavesWholeEntries) { killAtEachWriteAndSync(Start::FullRing, History::InStep); }

// The caller logs of three runs of node 1, each a session more.
const std::string kThird = records({"12-22-26 (12:00) (1) CARL DAHL (2400) at: MALMO", "12-22-26 (12:30) Off Normally",
                                    kSeparator});

// The callers of the sessions the hook was handed, in the order handed.
std::vector<std::string> handed(const TempDir& dir) {
  std::vector<std::string> callers;
  std::istringstream lines(testing::readWholeFile(dir / "sessions.jsonl"));
  for (std::string line; std::getline(lines, line);) callers.push_back(nlohmann::json::parse(line)["userName"]);
  return callers;
}

long countOf(const std::vector<std::string>& callers, const std::string& caller) {
  return std::count(callers.begin(), callers.end(), caller);
}

// What the node's next run is given after the killed one.
enum class Next { SameLog, NextSession };

// The JSON Lines recipe as the hook, on a board whose node 1 has had BO
// BERG's session told; the run to be killed records ANNA LEE's. Killed
// before each call of the kind named, in turn, the run leaves callerlog.dat
// with or without the session, and the hook handed it or not; the node's
// next run hands over what the cursor does not show taken, so that every
// session recorded reaches the hook, BO BERG's once and ANNA LEE's twice
// at most: again only when the killed run was stopped between the hook's
// end and the cursor's move.
void killAtEachStepOfTheHook(Next next) {
  // Each a set of calls that one step may be made with, by the C library
  // or its sanitizer's interceptors ("?": where the system has the call),
  // and whether every run makes it: a run polls only while the hook is
  // still running, and a quick hook may have ended before the first look.
  const struct {
    const char* call;
    bool always;
  } steps[] = {{"write", true},        {"fsync,?fdatasync", true}, {"?rename,?renameat,?renameat2", true},
               {"?open,openat", true}, {"close", true},            {"?clone,?clone3,?vfork", true},
               {"pidfd_open", true},   {"?poll,ppoll", false},     {"wait4,?waitid", true}};
  for (const auto& [call, always] : steps) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string("killed at ") + call + " " + std::to_string(n));
      TempDir dir;
      dir.write(testing::kBoardFile, testing::boardFile("LOG"));
      dir.write("harvane.toml", "[hook]\ncommand = [\"" HARVANE_SOURCE_DIR "/doc/recipes/jsonl.sh\", \"" +
                                    (dir / "sessions.jsonl") + "\"]\n");
      dir.write("LOG1", kEarlier);
      ASSERT_EQ(runProgram(HARVANE_BINARY, dir.path(), kEnv).status, 0);
      ASSERT_EQ(handed(dir), std::vector<std::string>{"BO BERG"});
      dir.write("LOG1", kSession);

      // A hook that the kill left running goes on with the standard error it
      // was given: through a pipe, so that the shell waits for it too, and
      // what it appends is there before anything is looked at.
      testing::RunOptions strace;
      strace.args = {"-c", "(\"$@\"; echo $? > \"$0\") 2>&1 | /bin/cat", dir / "killed.status", HARVANE_STRACE, "-qq",
                     "-o", "/dev/null", "-e", std::string("trace=") + call, "-e",
                     std::string("inject=") + call + ":signal=SIGKILL:when=" + std::to_string(n), HARVANE_BINARY};
      std::vector<std::string> env = kEnv;
      env.push_back("ASAN_OPTIONS=detect_leaks=0");
      auto killed = runProgram("/bin/sh", dir.path(), env, strace);
      ASSERT_EQ(killed.status, 0) << killed.out << killed.err;
      killed.status = std::stoi(testing::readWholeFile(dir / "killed.status"));
      if (killed.status == 0) {
        EXPECT_EQ(handed(dir), (std::vector<std::string>{"BO BERG", "ANNA LEE"}));
        if (always) {
          EXPECT_GT(n, 1) << "no " << call << " at all";
        }
        break;
      }
      ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.out << killed.err;
      const bool recorded = testing::shownSessions(stats(dir)).size() == 2;
      const bool taken = recorded && testing::readWholeFile(dir / "callerlog.dat.node1.hook") ==
                                         testing::cursorNaming(testing::slotOf(stats(dir), 1));

      if (next == Next::NextSession) dir.write("LOG1", kSession + kThird);
      auto again = runProgram(HARVANE_BINARY, dir.path(), kEnv);
      EXPECT_EQ(again.status, 0) << again.err;
      const auto callers = handed(dir);
      ASSERT_FALSE(callers.empty());
      EXPECT_EQ(callers.front(), "BO BERG");
      EXPECT_EQ(countOf(callers, "BO BERG"), 1) << "told once the cursor showed it taken";
      // Killed before it recorded ANNA LEE's session, the run leaves it to
      // a rerun on the same log; the next session's run records only its own.
      if (recorded || next == Next::SameLog) {
        EXPECT_GE(countOf(callers, "ANNA LEE"), 1) << "every recorded session reaches the hook";
        EXPECT_LE(countOf(callers, "ANNA LEE"), taken ? 1 : 2);
      } else {
        EXPECT_EQ(countOf(callers, "ANNA LEE"), 0);
      }
      if (next == Next::NextSession) {
        // In order, and the new one once.
        EXPECT_EQ(callers.back(), "CARL DAHL");
        EXPECT_EQ(countOf(callers, "CARL DAHL"), 1);
      }
      // Nothing is handed over twice from here on.
      auto repeated = runProgram(HARVANE_BINARY, dir.path(), kEnv);
      EXPECT_EQ(repeated.status, 0) << repeated.err;
      EXPECT_EQ(handed(dir), callers);
    }
  }
}

TEST(KilledRun, EveryRecordedSessionReachesTheHookWithTheRerun) { killAtEachStepOfTheHook(Next::SameLog); }

TEST(KilledRun, EveryRecordedSessionReachesTheHookBeforeTheNextOne) { killAtEachStepOfTheHook(Next::NextSession); }

}  // namespace
}  // namespace harvane
