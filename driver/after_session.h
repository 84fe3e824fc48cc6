// What harvane.toml asks a run to do once its sessions are in
// callerlog.dat, the file is released and the outputs are made
// (board_outputs.h): hand the hook, in order, each session of the node
// that it has not yet taken (doc/hooks.md). Nothing here can undo the
// recording.
//
// What the hook has taken is kept in the node's hook cursor, a small file
// beside callerlog.dat (outputs::hookCursorPath) that names the node's
// last session the hook took (by its 132 bytes, as the ring holds them),
// replaced whole after each success. A run hands over the node's sessions
// that the ring holds after that one: a session whose hook failed, or that
// a run killed after the recording never handed over, reaches the hook
// with the node's next run.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/harvane_toml.h"
#include "platform/child.h"
#include "platform/file.h"
#include "stats/update.h"

namespace harvane::driver {

using config::Extensions;
using config::HookSettings;

// How a hook is started; platform::runChild but in tests of failures.
using ChildRunner = std::function<platform::ChildEnd(const std::vector<std::string>& argv, std::string_view input,
                                                     std::chrono::steady_clock::time_point deadline)>;

// The most sessions one run hands over: as many as a new ring holds. A
// backlog longer than that was let go by the ring anyway.
inline constexpr std::size_t kMostHandedOver = 1001;

// Where the run's sessions are and whose they are.
struct HookSource {
  platform::FileSystem& fs;
  std::string statsPath;
  std::int16_t node = 0;
  std::chrono::milliseconds lockWait{0};
};

// Hands the hook the node's sessions after its cursor, oldest first (for a
// node without a cursor, the sessions this run entered, or the one it found
// recorded already), each with views::sessionEventJson and a line end on
// its standard input, all of them within one timeout, and moves the cursor
// on after each one that went through. Stops at the first that fails: the
// node's next run starts with it. Each failure is one line on `errors`,
// "harvane: ..."; returns whether everything went through.
bool afterSession(const Extensions& extensions, const HookSource& source, const stats::Entered& entered,
                  const std::function<void(const std::string&)>& errors,
                  const ChildRunner& runChild = platform::runChild);

// Runs the hook for each of `sessions` in turn within one timeout, as
// afterSession does, calling `delivered` after each success; stops at the
// first failure, and when `delivered` returns false.
bool runHook(const HookSettings& hook, const std::vector<stats::RunSession>& sessions, const record::StatsBlock& block,
             const std::function<void(const std::string&)>& errors,
             const std::function<bool(const stats::RunSession&)>& delivered, const ChildRunner& runChild);

// Why an optional step stopped, for its line: "out of memory" for an
// allocation that failed, the exception's own text otherwise.
std::string reasonOf(const std::exception& e);

}  // namespace harvane::driver
