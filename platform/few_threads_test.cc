// Work on a few threads: every task done once, never more threads than
// asked for, and all of it done on the calling thread when none can start.
#include "platform/few_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

namespace harvane::platform {
namespace {

TEST(FewThreads, EveryTaskIsDoneOnceWhateverThreadsTheSystemGives) {
  struct Case {
    const char* what;
    std::size_t count;
    std::size_t most;
    int threadsToGive;  // how many the starter begins before it fails; -1: every one asked for
    std::size_t started;
  };
  const std::vector<Case> cases = {
      {"no thread can start (a process limit)", 40, 8, 0, 0},
      {"two start, then no more", 40, 8, 2, 2},
      {"thousands of tasks, a few threads", 5000, 8, -1, 7},
      {"fewer tasks than threads", 3, 8, -1, 2},
      {"one task, on this thread", 1, 8, -1, 0},
      {"no task", 0, 8, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t started = 0;
    const ThreadStarter start = [&](std::function<void()> body) {
      if (c.threadsToGive >= 0 && started >= static_cast<std::size_t>(c.threadsToGive)) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      ++started;
      return std::thread(std::move(body));
    };
    std::vector<std::atomic<int>> done(c.count);
    std::mutex lock;
    std::set<std::thread::id> workers;
    runOnFewThreads(
        c.count, c.most,
        [&](std::size_t i) {
          ++done[i];
          std::lock_guard<std::mutex> guard(lock);
          workers.insert(std::this_thread::get_id());
        },
        start);
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(done[i], 1) << "task " << i;
    EXPECT_EQ(started, c.started);
    EXPECT_LE(workers.size(), c.started + 1);
    if (c.started == 0 && c.count > 0) {
      EXPECT_EQ(workers, std::set<std::thread::id>{std::this_thread::get_id()}) << "all on the calling thread";
    }
  }
}

}  // namespace
}  // namespace harvane::platform
