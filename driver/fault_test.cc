// A whole run over a file system that fails its 1st, 2nd, ... operation in
// turn: every open, lock, seek, read, write, sync and size query of the
// board configuration, the caller log and callerlog.dat.
#include <gtest/gtest.h>

#include <cstdlib>

#include "driver/run.h"
#include "platform/memory_file.h"
#include "testsupport/board.h"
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
const std::string kIo = "Input/output error";

std::string board() { return testing::boardFile("/srv/bbs/CALLER", "\n"); }

// A mail session with one file received, so that the run makes a size query.
const std::string kCallerLog =
    records({kSeparator, "12-22-26 (02:40) (1) EARLIER (2400) at: X", "12-22-26 (02:50) Off Normally",
             kSeparator, "12-22-26 (03:00) Beginning incoming mail transfer.",
             "      IN\\NEWS.ZIP received.", "12-22-26 (03:05) Mail transfer complete", kSeparator});

struct Step {
  const char* op;
  std::string path;
  int status;
  std::string message;  // the end of the output; empty for a run that completes
};

std::vector<Step> stepsOfARun(bool creates) {
  std::vector<Step> steps = {
      {"open", kBoard, 1, "Can't open " + kBoard + "\n"},
      {"read", kBoard, 1, "Can't read " + kBoard + ": " + kIo + "\n"},
      {"open", kLog, 1, "Can't open callerlog: " + kLog + "\n"},
      {"seek", kLog, 1, "EOF Error\n"},
      {"seek", kLog, 1, "Seek error\n"},
      {"read", kLog, 1, "Read Error\n"},
      {"seek", kLog, 1, "Seek error\n"},
      {"read", kLog, 1, "Unexspected read error\n"},
      // A size that cannot be queried is a file not counted, no error.
      {"size", platform::nativePath("IN\\NEWS.ZIP"), 0, ""},
      {"open", kStats, 1, kStats + ": open failed: " + kIo + "\n"},
      {"lock", kStats, 1, kStats + ": lock failed: " + kIo + "\n"},
      {"seek", kStats, 1, kStats + ": seek failed: " + kIo + "\n"},
  };
  auto add = [&](const char* op) {
    steps.push_back({op, kStats, 1, kStats + ": " + op + " failed: " + kIo + "\n"});
  };
  if (creates) {
    for (const char* op : {"seek", "write", "sync", "sync"}) add(op);  // the last syncs the directory
  } else {
    for (const char* op : {"seek", "read", "seek", "write", "sync", "seek", "write", "sync"}) add(op);
  }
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

  static platform::MemoryFileSystem disk(const std::string& stats) {
    platform::MemoryFileSystem fs;
    fs.put(kBoard, board());
    fs.put(kLog, kCallerLog);
    fs.put(platform::nativePath("IN\\NEWS.ZIP"), std::string(1000, 'n'));
    if (!stats.empty()) fs.put(kStats, stats);
    return fs;
  }

  static Outcome runOn(platform::MemoryFileSystem& fs) {
    testing::Capture out;
    int status = run(Environment{kBoard, "1"}, kNow, fs, out.file(),
                     Settings{kStats, std::chrono::milliseconds(0)});
    return {status, out.text(), fs.contents(kStats)};
  }

  // Walks the run through a failure of each of its operations.
  void failEachOperation(const std::string& oldStats) {
    platform::MemoryFileSystem clean = disk(oldStats);
    const Outcome good = runOn(clean);
    ASSERT_EQ(good.status, 0) << good.output;
    platform::MemoryFileSystem unsized = disk(oldStats);
    unsized.remove(platform::nativePath("IN\\NEWS.ZIP"));
    const Outcome uncounted = runOn(unsized);
    ASSERT_EQ(uncounted.status, 0);

    // The slot an update writes first may hold the new session early:
    // nothing points at it until the header block is written.
    std::string oldWithSlot = oldStats;
    if (!oldStats.empty()) oldWithSlot.replace(364 + 132, 132, good.stats.substr(364 + 132, 132));

    const std::vector<Step> steps = stepsOfARun(oldStats.empty());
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
      if (step.status == 0) {
        EXPECT_EQ(o.output, uncounted.output);
        EXPECT_EQ(o.stats, uncounted.stats);
        continue;
      }
      ASSERT_GE(o.output.size(), step.message.size());
      EXPECT_EQ(o.output.substr(o.output.size() - step.message.size()), step.message);
      EXPECT_EQ(o.output.find("Type "), std::string::npos) << "no report after an error";
      if (oldStats.empty()) {
        // An empty file is what an open that created it leaves: the next
        // run fills it as new.
        EXPECT_TRUE(o.stats.empty() || o.stats == good.stats);
      } else {
        EXPECT_TRUE(o.stats == oldStats || o.stats == oldWithSlot || o.stats == good.stats);
      }
    }
  }
};

TEST_F(FaultTest, CreationRunSurvivesEachFailedOperation) { failEachOperation(""); }

TEST_F(FaultTest, UpdateRunSurvivesEachFailedOperation) {
  platform::MemoryFileSystem fs = disk("");
  ASSERT_EQ(runOn(fs).status, 0);
  std::string created = fs.contents(kStats);
  ASSERT_EQ(created.size(), 132496u);
  failEachOperation(created);
}

}  // namespace
}  // namespace harvane::driver
