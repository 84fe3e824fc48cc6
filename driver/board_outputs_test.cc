// The outputs of harvane.toml as runs of several nodes make them, in an
// order each test chooses: an output never shows an older state than a
// finished run showed, a run's own leftovers of a killed run are removed
// and nothing else, and a failure of memory or of a thread in the outputs
// is named with status 4, never an abort, the session recorded.
#include "driver/board_outputs.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <system_error>

#include "driver/run.h"
#include "platform/memory_file.h"
#include "testsupport/board.h"
#include "testsupport/capture.h"
#include "testsupport/clock.h"
#include "testsupport/fixtures.h"

namespace harvane::driver {
namespace {

constexpr std::time_t kNow = 1797908854;  // Tue Dec 22 03:07:34 2026 UTC
const std::string kStats = "callerlog.dat";
const std::string kBulletin = "LAST.ANS";
const std::string kMetrics = "harvane.prom";
// A bulletin and the metrics; the bulletin's template (below) lists every
// caller the ring holds, so that how far a view has come can be counted.
const std::string kToml = "[bulletin.last]\ntemplate = \"last.tpl\"\noutput = \"" + kBulletin +
                          "\"\n[metrics]\nfile = \"" + kMetrics + "\"\n";

// A file system that does what the test asks just before a chosen
// operation, then passes it to the disk underneath.
class Interleaved final : public platform::FileSystem {
 public:
  explicit Interleaved(platform::MemoryFileSystem& disk) : disk_(disk) {}
  // Called with the operation and its path before each one.
  std::function<void(const std::string& op, const std::string& path)> before = [](auto&, auto&) {};

  std::unique_ptr<platform::File> openShared(const std::string& p) override {
    before("open", p);
    return disk_.openShared(p);
  }
  std::unique_ptr<platform::File> openExclusive(const std::string& p, std::chrono::milliseconds w) override {
    before("exclusive", p);
    return disk_.openExclusive(p, w);
  }
  std::unique_ptr<platform::File> openSharedLocked(const std::string& p, std::chrono::milliseconds w) override {
    before("shared", p);
    return disk_.openSharedLocked(p, w);
  }
  std::unique_ptr<platform::File> openForWriting(const std::string& p) override {
    before("open", p);
    return disk_.openForWriting(p);
  }
  std::unique_ptr<platform::File> createNew(const std::string& p) override {
    before("create", p);
    return disk_.createNew(p);
  }
  void syncDirectoryOf(const std::string& p) override {
    before("sync", p);
    disk_.syncDirectoryOf(p);
  }
  std::vector<std::optional<platform::IoError>> syncEach(const std::vector<platform::File*>& files) override {
    before("syncEach", "");
    return disk_.syncEach(files);
  }
  void removeFile(const std::string& p) override {
    before("remove", p);
    disk_.removeFile(p);
  }
  void renameFile(const std::string& from, const std::string& to) override {
    before("rename", to);
    disk_.renameFile(from, to);
  }
  std::optional<std::uint64_t> sizeOf(const std::string& p) override {
    before("size", p);
    return disk_.sizeOf(p);
  }
  bool isLoneFile(const std::string& p) override {
    before("stat", p);
    return disk_.isLoneFile(p);
  }
  std::unique_ptr<platform::File> openOwn(const std::string& p, bool create) override {
    before("open", p);
    return disk_.openOwn(p, create);
  }
  std::optional<platform::FileId> identify(const std::string& p, platform::LastLink last) override {
    return disk_.identify(p, last);
  }
  std::vector<std::string> namesIn(const std::string& directory) override { return disk_.namesIn(directory); }

 private:
  platform::MemoryFileSystem& disk_;
};

std::string logOf(const std::string& name) {
  return testing::records({testing::kSeparator, "12-22-26 (02:40) (1) " + name + " (2400) at: OSLO",
                           "12-22-26 (02:50) Off Normally", testing::kSeparator});
}

void prepare(platform::MemoryFileSystem& disk) {
  disk.put(testing::kBoardFile, testing::boardFile("CALLER", "\n"));
  disk.put("CALLER1", logOf("ANNA LEE"));
  disk.put("CALLER2", logOf("BO BERG"));
  disk.put("harvane.toml", kToml);
  disk.put("last.tpl", "{{#lastCallers}}{{userName}};{{/lastCallers}}");
}

struct Ran {
  int status;
  std::string errors;
};

Ran runNode(platform::FileSystem& fs, int node) {
  testing::Capture out, err;
  const int status = run(Environment{testing::kBoardFile, std::to_string(node)}, kNow, fs, out.file(), err.file(),
                         Settings{kStats, std::chrono::milliseconds(0)});
  return {status, err.text()};
}

// How many sessions an output shows: the names of the bulletin, the ring's
// sessions of the metrics.
std::size_t shown(const platform::MemoryFileSystem& disk, const std::string& output) {
  const std::string text = disk.contents(output);
  if (output == kBulletin) return static_cast<std::size_t>(std::count(text.begin(), text.end(), ';'));
  const std::string key = "\nharvane_ring_sessions ";
  const auto at = text.find(key);
  return at == std::string::npos ? 0 : std::stoul(text.substr(at + key.size()));
}

// Node 2 finishes its whole run while node 1 is about to rename an output
// into place, after it read callerlog.dat: the order in which two nodes
// that finish together may go. Whatever node 2 showed when it finished,
// no output shows less once node 1 is done too.
TEST(BoardOutputs, AnOutputNeverShowsLessThanAFinishedRunShowed) {
  testing::setTimeZone("UTC0");
  for (const std::string& interrupted : {kBulletin, kMetrics}) {
    SCOPED_TRACE("node 2 runs as node 1 renames " + interrupted);
    platform::MemoryFileSystem disk;
    prepare(disk);
    Interleaved nodeOne(disk);
    std::optional<Ran> second;
    std::map<std::string, std::size_t> shownBySecond;
    nodeOne.before = [&](const std::string& op, const std::string& path) {
      if (second || op != "rename" || path != interrupted) return;
      second = runNode(disk, 2);
      for (const std::string& o : {kBulletin, kMetrics}) shownBySecond[o] = shown(disk, o);
    };
    const Ran first = runNode(nodeOne, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(first.status, 0) << first.errors;
    for (const std::string& o : {kBulletin, kMetrics}) {
      SCOPED_TRACE(o);
      EXPECT_GE(shown(disk, o), shownBySecond[o]) << "an older view renamed over a finished run's";
      EXPECT_GE(shown(disk, o), 1u);
    }
    // The second run could not have its turn while the first held the
    // outputs: it says so, and its session is in callerlog.dat all the same.
    EXPECT_EQ(second->status, kStatusExtensionFailed);
    EXPECT_EQ(second->errors, "harvane: " + outputsLockPath(kStats) +
                                  ": lock failed: still in use by another run; the bulletins, the page and the "
                                  "metrics were left as they were\n");
    disk.put("CALLER1", logOf("CY DAHL"));
    EXPECT_EQ(runNode(disk, 1).status, 0);
    for (const std::string& o : {kBulletin, kMetrics}) EXPECT_EQ(shown(disk, o), 3u) << o << ": the next run shows all";
  }
}

// What a run of node 1 that was killed between writing an output's
// temporary file and renaming it leaves is removed by the next run of
// node 1, even when the output itself is left as it is (it holds its new
// bytes already); what is not surely such a file is left.
TEST(BoardOutputs, TheNodesOwnLeftoversAreRemovedAndNothingElse) {
  testing::setTimeZone("UTC0");
  platform::MemoryFileSystem disk;
  prepare(disk);
  ASSERT_EQ(runNode(disk, 1).status, 0);
  const std::string bulletin = disk.contents(kBulletin);
  const std::string own = kBulletin + ".node1.tmp";
  disk.put(own, "ANNA LEE;half");
  disk.put(kBulletin + ".node2.tmp", "another node's");
  disk.put("OTHER.ANS.node1.tmp", "no output of this run");
  // The same session again each time: nothing new to show.
  Ran again = runNode(disk, 1);
  EXPECT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(disk.contents(kBulletin), bulletin);
  EXPECT_FALSE(disk.exists(own));
  EXPECT_TRUE(disk.exists(kBulletin + ".node2.tmp"));
  EXPECT_TRUE(disk.exists("OTHER.ANS.node1.tmp"));

  disk.putDirectory(own);
  again = runNode(disk, 1);
  EXPECT_EQ(again.status, 0) << again.errors;
  EXPECT_TRUE(disk.exists(own)) << "a directory is no leftover";
}

// An output in the lock's place would be renamed over it, and runs would
// then lock two different files.
TEST(BoardOutputs, NoOutputReplacesTheOutputsLock) {
  testing::setTimeZone("UTC0");
  platform::MemoryFileSystem disk;
  prepare(disk);
  disk.put("harvane.toml", "[metrics]\nfile = \"" + outputsLockPath(kStats) + "\"\n");
  const Ran r = runNode(disk, 1);
  EXPECT_EQ(r.status, kStatusExtensionFailed);
  EXPECT_EQ(r.errors, "harvane: " + outputsLockPath(kStats) + ": not written: it names the outputs' lock " +
                          outputsLockPath(kStats) + "\n");
  EXPECT_FALSE(disk.exists(outputsLockPath(kStats)));
}

// Memory that runs out, or a thread the system refuses, at a step of the
// outputs: named, status 4, the session recorded and reported, and the
// steps after it still done.
TEST(BoardOutputs, NoMemoryOrNoThreadIsNamedAfterTheSessionIsRecorded) {
  testing::setTimeZone("UTC0");
  struct Case {
    const char* what;
    std::string op;
    std::string path;
    std::function<void()> fail;
    std::string errors;
    bool bulletinMade;
    bool metricsMade;
  };
  const auto noMemory = [] { throw std::bad_alloc(); };
  const auto noResource = [] {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  const std::string resourceText =
      std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)).what();
  const std::vector<Case> cases = {
      {"no memory to read callerlog.dat for the bulletin", "shared", kStats, noMemory,
       "harvane: the bulletins and the page were not all made: out of memory\n", false, true},
      {"the system short of a resource while syncing the bulletin", "syncEach", "", noResource,
       "harvane: the bulletins and the page were not all made: " + resourceText + "\n", false, true},
      {"no memory to look for leftovers", "stat", kBulletin + ".node1.tmp", noMemory,
       "harvane: out of memory; the bulletins, the page and the metrics were left as they were\n", false, false},
      {"no memory for the metrics' temporary file", "create", kMetrics + ".node1.tmp", noMemory,
       "harvane: " + kMetrics + ": not written: out of memory\n", true, false},
  };
  platform::MemoryFileSystem plain;
  prepare(plain);
  ASSERT_EQ(runNode(plain, 1).status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryFileSystem disk;
    prepare(disk);
    Interleaved failing(disk);
    // Each operation chosen comes only after the update: callerlog.dat's
    // shared lock, the syncs of outputs, the outputs' temporary files.
    bool failed = false;
    failing.before = [&](const std::string& op, const std::string& path) {
      if (!failed && op == c.op && path == c.path) {
        failed = true;
        c.fail();
      }
    };
    const Ran r = runNode(failing, 1);
    EXPECT_TRUE(failed);
    EXPECT_EQ(r.status, kStatusExtensionFailed);
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(disk.contents(kStats), plain.contents(kStats)) << "the session recorded as ever";
    EXPECT_EQ(disk.exists(kBulletin), c.bulletinMade);
    EXPECT_EQ(disk.exists(kMetrics), c.metricsMade);
    if (c.metricsMade) {
      EXPECT_EQ(disk.contents(kMetrics), plain.contents(kMetrics));
    }
  }
}

}  // namespace
}  // namespace harvane::driver
