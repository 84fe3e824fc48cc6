// Runs the real program where boards really live: many nodes on storage
// whose syncs are slow, and a disk too small for the file a first run
// creates. Each checks that every session a run reported as recorded is in
// callerlog.dat once, and that a failed run leaves nothing half made.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "testsupport/banner.h"
#include "testsupport/board.h"
#include "testsupport/fixtures.h"
#include "testsupport/program.h"
#include "testsupport/stats_file.h"

namespace harvane {
namespace {

using testing::blockOf;
using testing::kBoardFile;
using testing::kSeparator;
using testing::records;
using testing::runProgram;
using testing::slotOf;
using testing::TempDir;

// A caller log whose last session is told apart by its start time: minute
// `run` after 10:00.
std::string callerLog(int node, int run) {
  char login[64];
  std::snprintf(login, sizeof login, "12-22-26 (%02d:%02d) (%d) NODE %d (9600) at: HERE", 10 + run / 60, run % 60,
                node, node);
  return records({kSeparator, login, "12-22-26 (23:00) Off Normally", kSeparator});
}

// The calls of today's totals and the previous day's: after midnight, a
// run moves the calls of the runs before it into the previous day.
int callsOf(const std::string& file) {
  record::StatsBlock b = blockOf(file);
  return b.callersToday.calls + b.callersPreviousDay.calls;
}

std::vector<std::string> nodeEnv(const std::string& boardFile, int node) {
  return {"PCBDAT=" + boardFile, "PCBNODE=" + std::to_string(node), "TZ=UTC0"};
}

TEST(SlowStorage, NodesWaitingOnSlowSyncsLoseNoSession) {
  constexpr int kNodes = 16;
  constexpr int kRunsPerNode = 11;
  TempDir dir;
  dir.write(kBoardFile, testing::boardFile("LOG", "\n"));
  // strace matches the path of the descriptor, which is absolute.
  const std::string stats = std::filesystem::absolute(dir / "callerlog.dat").string();

  struct Outcome {
    int status = -1;
    std::string said;
  };
  // outcomes[node - 1][run], each node's written by its own thread only.
  std::vector<std::vector<Outcome>> outcomes(kNodes, std::vector<Outcome>(kRunsPerNode));
  testing::RunDays days;
  std::vector<std::thread> nodes;
  for (int node = 1; node <= kNodes; ++node) {
    nodes.emplace_back([&, node] {
      for (int run = 0; run < kRunsPerNode; ++run) {
        dir.write("LOG" + std::to_string(node), callerLog(node, run));
        // Every sync of callerlog.dat takes 150 ms, as on a busy disk or a
        // slow share; nothing else is slowed down.
        testing::RunOptions slow;
        slow.args = {"-qq", "-f", "-o", "/dev/null", "-P", stats, "-e", "trace=fsync",
                     "-e", "inject=fsync:delay_exit=150000", HARVANE_BINARY};
        std::vector<std::string> env = nodeEnv(kBoardFile, node);
        // LeakSanitizer, in a sanitizer build, cannot work under ptrace.
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        auto result = runProgram(HARVANE_STRACE, dir.path(), env, slow);
        days.add(result.out);
        outcomes[static_cast<std::size_t>(node - 1)][static_cast<std::size_t>(run)] = {result.status,
                                                                                         result.out + result.err};
      }
    });
  }
  for (auto& t : nodes) t.join();

  // A last run of each node, with nobody waiting, enters whatever the
  // node's earlier runs had to leave in its spool: node 1's with a session
  // of its own, the others' on their last logs, whose sessions they then
  // find recorded.
  dir.write("LOG1", callerLog(1, kRunsPerNode));
  for (int node = 1; node <= kNodes; ++node) {
    auto quiet = runProgram(HARVANE_BINARY, dir.path(), nodeEnv(kBoardFile, node));
    ASSERT_EQ(quiet.status, 0) << quiet.out << quiet.err;
    days.add(quiet.out);
  }

  // The sessions that must be in the file: node and start time.
  std::map<std::pair<int, int>, int> expected{{{1, 600 + kRunsPerNode}, 0}};
  int failed = 0;
  std::string firstFailure;
  for (int node = 1; node <= kNodes; ++node) {
    for (int run = 0; run < kRunsPerNode; ++run) {
      const Outcome& o = outcomes[static_cast<std::size_t>(node - 1)][static_cast<std::size_t>(run)];
      if (o.status == 0) {
        expected[{node, 600 + run}] = 0;
      } else if (failed++ == 0) {
        firstFailure = "node " + std::to_string(node) + " run " + std::to_string(run) + ": status " +
                       std::to_string(o.status) + "\n" + o.said;
      }
    }
  }
  EXPECT_EQ(failed, 0) << failed << " of " << kNodes * kRunsPerNode << " runs failed; the first:\n" << firstFailure;

  std::string file = testing::readWholeFile(stats);
  ASSERT_EQ(file.size(), 132496u);
  const int recorded = static_cast<int>(expected.size());
  // Across midnight only the ring tells (testing::RunDays).
  if (days.oneDay()) {
    EXPECT_EQ(callsOf(file), recorded) << "each run that exited 0, and the last one, counted once";
  }
  // Fewer sessions than slots: the ring has not wrapped, and holds them all.
  ASSERT_LE(recorded, 1001);
  EXPECT_EQ(blockOf(file).header, (record::StatsHeader{recorded - 1, 0, 1000}));
  for (int slot = 0; slot < recorded; ++slot) {
    record::SessionRecord r = slotOf(file, slot);
    auto found = expected.find({r.node, r.startTime});
    if (found == expected.end()) {
      ADD_FAILURE() << "slot " << slot << " holds node " << r.node << " at minute " << r.startTime
                    << ", a session no run reported as recorded";
    } else {
      ++found->second;
    }
  }
  for (const auto& [session, times] : expected) {
    EXPECT_EQ(times, 1) << "node " << session.first << " at minute " << session.second;
  }
}

// A tmpfs of its own, mounted on a directory for as long as the object
// lives. Only root can mount one; `reason()` says why it could not.
class SmallDisk {
 public:
  SmallDisk(const std::string& dir, const std::string& size) : dir_(dir) {
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0) {
      mounted_ = true;
    } else {
      reason_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  // Gives it a new size, keeping what it holds; errno's text, or "".
  std::string resize(const std::string& size) const {
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0) return "";
    return std::strerror(errno);
  }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string reason_;
};

TEST(FullDisk, CreationThatDoesNotFitLeavesNoHalfFile) {
  TempDir outside;
  TempDir board;
  SmallDisk disk(board.path(), "128k");
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a 128 KiB tmpfs on " << board.path() << " (only root can): " << disk.reason();
  }
  // The board's files lie elsewhere: only callerlog.dat is made on the
  // small disk, in the directory the run starts in.
  const std::string boardFile = std::filesystem::absolute(outside / kBoardFile).string();
  outside.write(kBoardFile, testing::boardFile(std::filesystem::absolute(outside / "LOG").string()));
  outside.write("LOG1", callerLog(1, 0));
  const std::string stats = board / "callerlog.dat";

  auto full = runProgram(HARVANE_BINARY, board.path(), nodeEnv(boardFile, 1));
  EXPECT_EQ(full.status, 1) << full.out << full.err;
  EXPECT_NE((full.out + full.err).find("callerlog.dat"), std::string::npos) << full.out << full.err;
  // Absent or empty both read as no bytes; anything else is a part of the
  // file that the next run would take for a whole one.
  EXPECT_EQ(testing::readWholeFile(stats).size(), 0u) << "a part of the new file remains";

  ASSERT_EQ(disk.resize("1m"), "");
  auto next = runProgram(HARVANE_BINARY, board.path(), nodeEnv(boardFile, 1));
  ASSERT_EQ(next.status, 0) << next.out << next.err;
  std::string file = testing::readWholeFile(stats);
  EXPECT_EQ(file.size(), 132496u) << "made whole";
  EXPECT_EQ(blockOf(file).header, (record::StatsHeader{0, 0, 1000}));
  EXPECT_EQ(callsOf(file), 1) << "the session counted once";
  EXPECT_EQ(slotOf(file, 0).startTime, 600);
  EXPECT_EQ(file.find_first_not_of('\0', 364 + 132), std::string::npos) << "only slot 0 in use";
}

}  // namespace
}  // namespace harvane
