// A whole run over a file system that fails its 1st, 2nd, ... operation in
// turn: every open, lock, seek, read, write, sync and size query of the
// board configuration, the caller log and callerlog.dat.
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

namespace harvane::driver {
namespace {

using testing::kSeparator;
using testing::records;

constexpr std::time_t kNow = 1797908854;  // Tue Dec 22 03:07:34 2026 UTC
const std::string kBoard = "/srv/bbs/" + testing::kBoardFile;
const std::string kLog = "/srv/bbs/CALLER1";
const std::string kStats = "callerlog.dat";
const std::string kSpool = "callerlog.dat.node1.spool";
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
  Unaffected  // the run completes as if nothing failed
};

struct Step {
  const char* op;
  std::string path;
  Effect effect;
  int status;
  std::string message;  // the end of the output of a run that fails
};

enum class Start { NoFile, PartlyFilled, FullRing };

std::vector<Step> stepsOfARun(Start start) {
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
      {"open", kStats, Effect::Fails, 1, kStats + ": open failed: " + kIo + "\n"},
      {"lock", kStats, Effect::Fails, 1, kStats + ": lock failed: " + kIo + "\n"},
      // A spool that cannot be seen waits for a later run.
      {"size", kSpool, Effect::Unaffected, 0, ""},
      {"seek", kStats, Effect::Fails, 1, kStats + ": seek failed: " + kIo + "\n"},
  };
  auto add = [&](const char* op) {
    steps.push_back({op, kStats, Effect::Fails, 1, kStats + ": " + op + " failed: " + kIo + "\n"});
  };
  if (start == Start::NoFile) {
    for (const char* op : {"reserve", "seek", "write", "sync", "sync"}) add(op);  // the last syncs the directory
    return steps;
  }
  // The block, then the newest slots, to see whether the session is there already.
  for (const char* op : {"seek", "read", "seek", "read"}) add(op);
  if (start == Start::FullRing) {
    for (const char* op : {"seek", "write", "sync"}) add(op);  // the oldest session let go
  }
  for (const char* op : {"seek", "write", "sync", "seek", "write", "sync"}) add(op);
  return steps;
}

struct Outcome {
  int status;
  std::string output;
  std::string stats;  // empty when there is no file
};

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::setTimeZone("UTC0");
  }

  static platform::MemoryFileSystem disk(const std::string& stats, const std::string& log = kCallerLog) {
    platform::MemoryFileSystem fs;
    fs.put(kBoard, board());
    fs.put(kLog, log);
    fs.put(platform::nativePath("IN\\NEWS.ZIP"), std::string(1000, 'n'));
    if (!stats.empty()) fs.put(kStats, stats);
    return fs;
  }

  static Outcome runOn(platform::MemoryFileSystem& fs) {
    testing::Capture out;
    int status = run(Environment{kBoard, "1"}, kNow, fs, out.file(), out.file(),
                     Settings{kStats, std::chrono::milliseconds(0)});
    return {status, out.text(), fs.contents(kStats)};
  }

  // Walks the run through a failure of each of its operations.
  void failEachOperation(const std::string& oldStats, Start start) {
    platform::MemoryFileSystem clean = disk(oldStats);
    const Outcome good = runOn(clean);
    ASSERT_EQ(good.status, 0) << good.output;
    platform::MemoryFileSystem unsized = disk(oldStats);
    unsized.remove(platform::nativePath("IN\\NEWS.ZIP"));
    const Outcome uncounted = runOn(unsized);
    ASSERT_EQ(uncounted.status, 0);

    const std::vector<Step> steps = stepsOfARun(start);
    for (std::size_t n = 1; n <= steps.size() + 1; ++n) {
      platform::MemoryFileSystem fs = disk(oldStats);
      fs.failOperation(static_cast<int>(n));
      Outcome o = runOn(fs);
      if (n > steps.size()) {
        EXPECT_FALSE(fs.failed()) << "the run makes more operations than the table knows";
        EXPECT_EQ(o.output, good.output);
        EXPECT_EQ(o.stats, good.stats);
        break;
      }
      const Step& step = steps[n - 1];
      SCOPED_TRACE("operation " + std::to_string(n) + ": " + step.op + " " + step.path);
      ASSERT_TRUE(fs.failed());
      EXPECT_EQ(fs.failedOperation(), step.op);
      EXPECT_EQ(fs.failedPath(), step.path);
      EXPECT_EQ(o.status, step.status);
      if (step.effect != Effect::Fails) {
        const Outcome& like = step.effect == Effect::Uncounted ? uncounted : good;
        EXPECT_EQ(o.output, like.output);
        EXPECT_EQ(o.stats, like.stats);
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

}  // namespace
}  // namespace harvane::driver
