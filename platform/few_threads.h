// Work spread over a few threads, never more, and done without them where
// the system gives none: a process limit, or no memory for a thread.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

namespace harvane::platform {

// Starts a thread that runs `body`; throws std::system_error (or
// std::bad_alloc) when none can be had.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

// The starter of std::thread itself.
std::thread startThread(std::function<void()> body);

// Runs `task(i)` once for each i below `count`: on this thread and on up to
// `most` - 1 others that `start` begins, each taking the next i still to
// do. A thread that cannot be started is done without, so that at worst
// this thread does every task in turn. `task` must not throw. Returns once
// every task is done.
void runOnFewThreads(std::size_t count, std::size_t most, const std::function<void(std::size_t)>& task,
                     const ThreadStarter& start = startThread);

}  // namespace harvane::platform
