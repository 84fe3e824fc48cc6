/*
 * The calling thread and its helpers draw task numbers from one shared counter until it reaches
 * `count`, so a helper that never started just leaves more for the rest.
 */
#include "platform/few_threads.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <vector>

namespace harvane::platform {

std::thread startThread(std::function<void()> body) { return std::thread(std::move(body)); }

void runOnFewThreads(std::size_t count, std::size_t most, const std::function<void(std::size_t)>& task,
                     const ThreadStarter& start) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) task(i);
  };
  std::vector<std::thread> helpers;
  // The caller takes one share: 3 tasks with `most` 8 want 2 helpers.
  const std::size_t wanted = count < 2 ? 0 : std::min(count, std::max<std::size_t>(most, 1)) - 1;
  try {
    // Reserved up front, so that adding a started thread cannot fail for memory and destroy it
    // unjoined, which would end the program.
    helpers.reserve(wanted);
    while (helpers.size() < wanted) helpers.push_back(start(work));
  } catch (const std::system_error&) {
    // The threads that did start, and this one, share what is left.
  } catch (const std::bad_alloc&) {
  }
  work();
  for (std::thread& t : helpers) t.join();
}

}  // namespace harvane::platform
