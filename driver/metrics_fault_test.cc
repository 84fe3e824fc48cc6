// A run that keeps the metrics file, over a file system that fails each of
// the operations that come after the update in turn: the outputs' lock,
// the ring read again under it, then each step of the replace. The session is recorded and
// reported as ever, the run ends with status 4 naming what failed, and the
// metrics file is the old one or the new one, whole.
#include <gtest/gtest.h>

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
const std::string kStats = "callerlog.dat";
const std::string kMetrics = "harvane.prom";
const std::string kTemporary = "harvane.prom.node1.tmp";
const std::string kLock = "callerlog.dat.outputs.lock";
const std::string kIo = "Input/output error";
const std::string kOld = "# an earlier run's metrics\n";

struct Outcome {
  int status;
  std::string output;
  std::string errors;
  std::string stats;
  std::string metrics;
};

platform::MemoryFileSystem disk() {
  platform::MemoryFileSystem fs;
  fs.put(testing::kBoardFile, testing::boardFile("CALLER", "\n"));
  fs.put("CALLER1", records({kSeparator, "12-22-26 (02:40) (1) ANNA LEE (2400) at: OSLO", "12-22-26 (02:50) Off Normally",
                             kSeparator}));
  fs.put("harvane.toml", "[metrics]\nfile = \"" + kMetrics + "\"\n");
  fs.put(kMetrics, kOld);
  return fs;
}

Outcome runOn(platform::MemoryFileSystem& fs) {
  testing::Capture out, err;
  const int status = run(Environment{testing::kBoardFile, "1"}, kNow, fs, out.file(), err.file(),
                         Settings{kStats, std::chrono::milliseconds(0)});
  return {status, out.text(), err.text(), fs.contents(kStats), fs.contents(kMetrics)};
}

TEST(MetricsFault, EachFailedOperationAfterTheUpdateLeavesTheSessionRecorded) {
  testing::setTimeZone("UTC0");
  platform::MemoryFileSystem clean = disk();
  const Outcome good = runOn(clean);
  ASSERT_EQ(good.status, 0) << good.errors;
  ASSERT_NE(good.metrics, kOld);
  const int total = clean.operations();

  const std::string ringLost = "; " + kMetrics + " left as it was\n";
  const std::string lockLost = "; the bulletins, the page and the metrics were left as they were\n";
  struct Step {
    const char* op;
    std::string path;
    std::string message;  // the end of standard error; none: the run still succeeds
  };
  const std::vector<Step> steps = {
      // The look for a temporary file that an earlier run of the node left,
      // whose failure only leaves such a file where it is.
      {"stat", kTemporary, ""},
      // The outputs' lock.
      {"open", kLock, "harvane: " + kLock + ": open failed: " + kIo + lockLost},
      {"lock", kLock, "harvane: " + kLock + ": lock failed: " + kIo + lockLost},
      // callerlog.dat read again under it: its length, its header, its ring
      // in two reads.
      {"open", kStats, "harvane: " + kStats + ": open failed: " + kIo + ringLost},
      {"lock", kStats, "harvane: " + kStats + ": lock failed: " + kIo + ringLost},
      {"seek", kStats, "harvane: " + kStats + ": seek failed: " + kIo + ringLost},
      {"seek", kStats, "harvane: " + kStats + ": seek failed: " + kIo + ringLost},
      {"read", kStats, "harvane: " + kStats + ": read failed: " + kIo + ringLost},
      {"read", kStats, "harvane: " + kStats + ": read failed: " + kIo + ringLost},
      {"read", kStats, "harvane: " + kStats + ": read failed: " + kIo + ringLost},
      // The look at what is there now (that it is no FIFO or device), whose
      // failure keeps nothing from being replaced.
      {"size", kMetrics, ""},
      {"open", kMetrics, ""},
      // The replace.
      {"open", kTemporary, "harvane: " + kTemporary + ": open failed: " + kIo + "\n"},
      {"write", kTemporary, "harvane: " + kTemporary + ": write failed: " + kIo + "\n"},
      {"sync", kTemporary, "harvane: " + kTemporary + ": sync failed: " + kIo + "\n"},
      {"rename", kMetrics, "harvane: " + kMetrics + ": rename failed: " + kIo + "\n"},
      {"sync", kMetrics, "harvane: " + kMetrics + ": sync failed: " + kIo + "\n"},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    const int n = total - static_cast<int>(steps.size()) + 1 + static_cast<int>(i);
    SCOPED_TRACE("operation " + std::to_string(n) + ": " + step.op + " " + step.path);
    platform::MemoryFileSystem fs = disk();
    fs.failOperation(n);
    const Outcome o = runOn(fs);
    ASSERT_TRUE(fs.failed());
    EXPECT_EQ(fs.failedOperation(), step.op);
    EXPECT_EQ(fs.failedPath(), step.path);
    EXPECT_EQ(o.status, step.message.empty() ? 0 : kStatusExtensionFailed);
    EXPECT_EQ(o.output, good.output);
    EXPECT_EQ(o.stats, good.stats);
    if (step.message.empty()) {
      EXPECT_EQ(o.metrics, good.metrics);
    } else {
      EXPECT_TRUE(o.metrics == kOld || o.metrics == good.metrics) << o.metrics;
    }
    EXPECT_EQ(o.errors, step.message);
    EXPECT_FALSE(fs.exists(kTemporary)) << "a failed replace leaves no temporary file behind";
  }
}

}  // namespace
}  // namespace harvane::driver
