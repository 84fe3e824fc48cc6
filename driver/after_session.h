// What harvane.toml asks a run to do once its sessions are in
// callerlog.dat and the file is released: replace the metrics file, and run
// the hook for each session that the run entered (doc/hooks.md,
// doc/metrics.md). Nothing here can undo the recording.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "driver/harvane_toml.h"
#include "platform/child.h"
#include "platform/file.h"
#include "stats/update.h"

namespace harvane::driver {

// How a hook is started; platform::runChild but in tests of failures.
using ChildRunner = std::function<platform::ChildEnd(const std::vector<std::string>& argv, std::string_view input,
                                                     std::chrono::steady_clock::time_point deadline)>;

// Writes the metrics, then runs the hook once for each of `entered.entries`
// with that session (views::sessionEventJson, and a line end) on its
// standard input, all of them within one timeout. `node` makes the
// metrics' temporary file this node's own. Each failure is one line on
// `errors`, "harvane: ..."; returns whether everything went through.
bool afterSession(const Extensions& extensions, const stats::Entered& entered, std::int16_t node, std::time_t now,
                  platform::FileSystem& fs, const std::function<void(const std::string&)>& errors,
                  const ChildRunner& runChild = platform::runChild);

}  // namespace harvane::driver
