// A whole run over a file system that fails its 1st, 2nd, ... operation in
// turn: every open, lock, seek, read, write, sync and size query of the
// board configuration, the caller log, harvane.toml, callerlog.dat and the
// history that harvane.toml may ask for.
#include <gtest/gtest.h>

#include <cstdlib>

#include "driver/run.h"
#include "platform/memory_file.h"
#include "testsupport/board.h"
#include "testsupport/stats_file.h"
#include "testsupport/records.h"
#include "testsupport/ring.h"
#include "testsupport/capture.h"
#include "testsupport/clock.h"
#include "testsupport/fixtures.h"
#include "testsupport/history.h"

namespace harvane::driver {
namespace {

using testing::kSeparator;
using testing::records;

constexpr std::time_t kNow = 1797908854;  // Tue Dec 22 03:07:34 2026 UTC
const std::string kBoard = "/srv/bbs/" + testing::kBoardFile;
const std::string kLog = "/srv/bbs/CALLER1";
const std::string kStats = "callerlog.dat";
const std::string kSpool = "callerlog.dat.node1.spool";
const std::string kToml = "harvane.toml";
const std::string kHistory = "history.dat";
const std::string kIo = "Input/output error";

std::string board() { return testing::boardFile("/srv/bbs/CALLER", "\n"); }

// The session before, in a log of its own.
const std::string kEarlierLog =
    records({kSeparator, "12-22-26 (02:40) (1) EARLIER (2400) at: X", "12-22-26 (02:50) Off Normally", kSeparator});

// A mail session with one file received, so that the run makes a size query.
const std::string kCallerLog =
    records({kSeparator, "12-22-26 (02:40) (1) EARLIER (2400) at: X", "12-22-26 (02:50) Off Normally",
             kSeparator, "12-22-26 (03:00) Beginning incoming mail transfer.",
             "      IN\\NEWS.ZIP received.", "12-22-26 (03:05) Mail transfer complete", kSeparator});

// What a failure of one operation does to the run.
enum class Effect {
  Fails,      // status and message as the row says, no report
  Uncounted,  // the mail file is not counted, the run completes
  Unaffected, // the run completes as if nothing failed
  // The session is recorded and reported, the history is left as it was
  // or as it would be; the status is the row's, and standard error ends
  // with its message, if any.
  HistoryMissed
};

struct Step {
  const char* op;
  std::string path;
  Effect effect;
  int status;
  std::string message;  // the end of the output of a run that fails
};

enum class Start { NoFile, PartlyFilled, FullRing };
// The history that harvane.toml asks for, if any, as the run finds it.
enum class History { NotKept, New, InStep, Behind };

Step historyStep(const char* op, const std::string& path) {
  return {op, path, Effect::HistoryMissed, 4, "harvane: " + path + ": " + op + " failed: " + kIo + "\n"};
}

std::vector<Step> stepsOfARun(Start start, History history) {
  std::vector<Step> steps = {
      {"open", kBoard, Effect::Fails, 1, "Can't open " + kBoard + "\n"},
      {"read", kBoard, Effect::Fails, 1, "Can't read " + kBoard + ": " + kIo + "\n"},
      {"open", kLog, Effect::Fails, 1, "Can't open callerlog: " + kLog + "\n"},
      {"seek", kLog, Effect::Fails, 1, "EOF Error\n"},
      {"seek", kLog, Effect::Fails, 1, "Seek error\n"},
      {"read", kLog, Effect::Fails, 1, "Read Error\n"},
      {"seek", kLog, Effect::Fails, 1, "Seek error\n"},
      {"read", kLog, Effect::Fails, 1, "Unexspected read error\n"},
      // A size that cannot be queried is a file not counted, no error.
      {"size", platform::nativePath("IN\\NEWS.ZIP"), Effect::Uncounted, 0, ""},
  };
  if (history != History::NotKept) {
    for (const char* op : {"open", "read"}) steps.push_back(historyStep(op, kToml));
  }
  steps.insert(steps.end(), {
      {"open", kStats, Effect::Fails, 1, kStats + ": open failed: " + kIo + "\n"},
      {"lock", kStats, Effect::Fails, 1, kStats + ": lock failed: " + kIo + "\n"},
      // A spool that cannot be seen waits for a later run.
      {"size", kSpool, Effect::Unaffected, 0, ""},
      {"seek", kStats, Effect::Fails, 1, kStats + ": seek failed: " + kIo + "\n"},
  });
  auto add = [&](const char* op) {
    steps.push_back({op, kStats, Effect::Fails, 1, kStats + ": " + op + " failed: " + kIo + "\n"});
  };
  if (start == Start::NoFile) {
    for (const char* op : {"reserve", "seek", "write", "sync", "sync"}) add(op);  // the last syncs the directory
  } else {
    // The block, then the newest slots, to see whether the session is there already.
    for (const char* op : {"seek", "read", "seek", "read"}) add(op);
    if (start == Start::FullRing) {
      for (const char* op : {"seek", "write", "sync"}) add(op);  // the oldest session let go
    }
    for (const char* op : {"seek", "write", "sync", "seek", "write", "sync"}) add(op);
  }
  if (history == History::NotKept) return steps;
  // The history's end: its length, its header, its last entry.
  steps.push_back(historyStep("open", kHistory));
  for (const char* op : {"seek", "seek", "read"}) steps.push_back(historyStep(op, kHistory));
  if (history != History::New) {
    for (const char* op : {"seek", "read"}) steps.push_back(historyStep(op, kHistory));
    // The ring, newest first, back to that entry's session: a wrapped ring in two runs.
    for (const char* op : {"seek", "seek", "read", "seek", "read"}) steps.push_back(historyStep(op, kStats));
    if (start == Start::FullRing) {
      for (const char* op : {"seek", "read"}) steps.push_back(historyStep(op, kStats));
    }
  }
  // One entry per write, each synced: behind, the ring's three sessions
  // that the history missed come before the run's own.
  const int entries = history == History::Behind ? 4 : 1;
  steps.push_back(historyStep("seek", kHistory));
  for (int i = 0; i < entries; ++i) {
    for (const char* op : {"write", "sync"}) steps.push_back(historyStep(op, kHistory));
    if (i == 0 && history == History::New) steps.push_back(historyStep("sync", kHistory));  // its directory
  }
  return steps;
}

struct Outcome {
  int status;
  std::string output;
  std::string errors;
  std::string stats;    // empty when there is no file
  std::string history;  // likewise
};

const std::string kHarvaneToml = "[history]\nfile = \"" + kHistory + "\"\n";

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::setTimeZone("UTC0");
  }

  static platform::MemoryFileSystem disk(const std::string& stats, const std::string& log = kCallerLog,
                                         std::optional<std::string> history = std::nullopt) {
    platform::MemoryFileSystem fs;
    if (history) {
      fs.put(kToml, kHarvaneToml);
      if (!history->empty()) fs.put(kHistory, *history);
    }
    fs.put(kBoard, board());
    fs.put(kLog, log);
    fs.put(platform::nativePath("IN\\NEWS.ZIP"), std::string(1000, 'n'));
    if (!stats.empty()) fs.put(kStats, stats);
    return fs;
  }

  static Outcome runOn(platform::MemoryFileSystem& fs) {
    testing::Capture out, err;
    int status = run(Environment{kBoard, "1"}, kNow, fs, out.file(), err.file(),
                     Settings{kStats, std::chrono::milliseconds(0)});
    return {status, out.text(), err.text(), fs.contents(kStats), fs.contents(kHistory)};
  }

  // Walks the run through a failure of each of its operations. With an
  // `oldHistory` (empty: none yet), harvane.toml asks for the history.
  void failEachOperation(const std::string& oldStats, Start start,
                         const std::optional<std::string>& oldHistory = std::nullopt, History history = History::NotKept) {
    platform::MemoryFileSystem clean = disk(oldStats, kCallerLog, oldHistory);
    const Outcome good = runOn(clean);
    ASSERT_EQ(good.status, 0) << good.output << good.errors;
    ASSERT_EQ(good.errors, "");
    if (oldHistory) {
      ASSERT_TRUE(testing::historyKeepsUpWithRing(good.history, good.stats));
    } else {
      EXPECT_FALSE(clean.exists(kHistory));
    }
    platform::MemoryFileSystem unsized = disk(oldStats, kCallerLog, oldHistory);
    unsized.remove(platform::nativePath("IN\\NEWS.ZIP"));
    const Outcome uncounted = runOn(unsized);
    ASSERT_EQ(uncounted.status, 0);

    const std::vector<Step> steps = stepsOfARun(start, history);
    for (std::size_t n = 1; n <= steps.size() + 1; ++n) {
      platform::MemoryFileSystem fs = disk(oldStats, kCallerLog, oldHistory);
      fs.failOperation(static_cast<int>(n));
      Outcome o = runOn(fs);
      if (n > steps.size()) {
        EXPECT_FALSE(fs.failed()) << "the run makes more operations than the table knows";
        EXPECT_EQ(o.output, good.output);
        EXPECT_EQ(o.stats, good.stats);
        EXPECT_EQ(o.history, good.history);
        break;
      }
      const Step& step = steps[n - 1];
      SCOPED_TRACE("operation " + std::to_string(n) + ": " + step.op + " " + step.path);
      ASSERT_TRUE(fs.failed());
      EXPECT_EQ(fs.failedOperation(), step.op);
      EXPECT_EQ(fs.failedPath(), step.path);
      EXPECT_EQ(o.status, step.status);
      if (step.effect == Effect::HistoryMissed) {
        // The session recorded and reported as ever; the history as it was, or as it would be.
        EXPECT_EQ(o.output, good.output);
        EXPECT_EQ(o.stats, good.stats);
        // One entry synced at a time: the history as it was, with some of
        // the entries the run appends, whole.
        const std::string& before = oldHistory.value_or("");
        EXPECT_TRUE(o.history.size() >= before.size() && good.history.rfind(o.history, 0) == 0 &&
                    (o.history.size() - before.size()) % record::kHistoryEntrySize ==
                        (before.empty() && !o.history.empty() ? record::kHistoryFileHeaderSize : 0) &&
                    o.history.compare(0, before.size(), before) == 0)
            << o.history.size() << " bytes";
        ASSERT_GE(o.errors.size(), step.message.size());
        EXPECT_EQ(o.errors.substr(o.errors.size() - step.message.size()), step.message);
      } else if (step.effect != Effect::Fails) {
        const Outcome& like = step.effect == Effect::Uncounted ? uncounted : good;
        EXPECT_EQ(o.output, like.output);
        EXPECT_EQ(o.stats, like.stats);
        EXPECT_EQ(o.history, like.history);
        continue;
      }
      if (step.effect == Effect::HistoryMissed) {
        // The host runs it again: the session is recorded already, and the
        // history catches up with the ring.
        const Outcome next = runOn(fs);
        EXPECT_EQ(next.status, 0) << next.errors;
        EXPECT_EQ(next.stats, good.stats);
        EXPECT_EQ(next.history, good.history);
        EXPECT_TRUE(testing::historyKeepsUpWithRing(next.history, next.stats));
        continue;
      }
      ASSERT_GE(o.output.size(), step.message.size());
      EXPECT_EQ(o.output.substr(o.output.size() - step.message.size()), step.message);
      EXPECT_EQ(o.output.find("Type "), std::string::npos) << "no report after an error";
      // A creation that failed leaves an empty file, which the next run
      // fills as new.
      EXPECT_TRUE(testing::oldOrNew(oldStats, good.stats, o.stats));

      // The next run, once nothing fails, counts the session once.
      const Outcome next = runOn(fs);
      EXPECT_EQ(next.status, 0) << next.output;
      EXPECT_EQ(next.stats, good.stats);
      EXPECT_EQ(next.history, good.history);
      if (oldHistory) {
        EXPECT_TRUE(testing::historyKeepsUpWithRing(next.history, next.stats));
      }
    }
  }
};

TEST_F(FaultTest, CreationRunSurvivesEachFailedOperation) { failEachOperation("", Start::NoFile); }

TEST_F(FaultTest, UpdateRunSurvivesEachFailedOperation) {
  platform::MemoryFileSystem fs = disk("", kEarlierLog);
  ASSERT_EQ(runOn(fs).status, 0);
  std::string created = fs.contents(kStats);
  ASSERT_EQ(created.size(), 132496u);
  failEachOperation(created, Start::PartlyFilled);
}

// Every slot holds a session; the newest is node 1's earlier one.
TEST_F(FaultTest, UpdateOfAFullRingSurvivesEachFailedOperation) {
  platform::MemoryFileSystem fs = disk("", kEarlierLog);
  ASSERT_EQ(runOn(fs).status, 0);
  failEachOperation(testing::fullRingOf(fs.contents(kStats)), Start::FullRing);
}

TEST_F(FaultTest, CreationOfTheHistorySurvivesEachFailedOperation) {
  failEachOperation("", Start::NoFile, "", History::New);
}

// callerlog.dat and the history of node 1's earlier session, each holding it alone.
struct Kept {
  std::string stats;
  std::string history;
};

class HistoryFaultTest : public FaultTest {
 protected:
  Kept kept() {
    platform::MemoryFileSystem fs = disk("", kEarlierLog, "");
    const Outcome o = runOn(fs);
    EXPECT_EQ(o.status, 0) << o.errors;
    EXPECT_EQ(testing::historyEntries(o.history).size(), 1u);
    return {o.stats, o.history};
  }
};

TEST_F(HistoryFaultTest, AppendInStepWithTheRingSurvivesEachFailedOperation) {
  const Kept k = kept();
  failEachOperation(k.stats, Start::PartlyFilled, k.history, History::InStep);
}

// Three sessions of node 2 came after the history's last: a run that
// recorded them failed before its append.
TEST_F(HistoryFaultTest, CatchingUpWithTheRingSurvivesEachFailedOperation) {
  const Kept k = kept();
  std::string stats = k.stats;
  for (std::int32_t slot = 1; slot <= 3; ++slot) {
    stats.replace(record::slotOffset(slot), record::kSlotSize,
                  testing::bytesOf(testing::sessionRecord({{"node", 2}, {"kind", 1}, {"logStart", slot}})));
  }
  record::StatsBlock block = testing::blockOf(stats);
  block.header.newestSlot = 3;
  stats.replace(0, record::kBlockSize, testing::bytesOf(block));
  failEachOperation(stats, Start::PartlyFilled, k.history, History::Behind);
}

TEST_F(HistoryFaultTest, AppendAfterAFullRingSurvivesEachFailedOperation) {
  const Kept k = kept();
  failEachOperation(testing::fullRingOf(k.stats), Start::FullRing, k.history, History::InStep);
}

}  // namespace
}  // namespace harvane::driver
