// What harvane.toml asks a run to do once its sessions are in
// callerlog.dat, the file is released and the outputs are made
// (board_outputs.h): run the hook for each session that the run entered
// (doc/hooks.md). Nothing here can undo the recording.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "config/harvane_toml.h"
#include "platform/child.h"
#include "stats/update.h"

namespace harvane::driver {

using config::Extensions;
using config::HookSettings;

// How a hook is started; platform::runChild but in tests of failures.
using ChildRunner = std::function<platform::ChildEnd(const std::vector<std::string>& argv, std::string_view input,
                                                     std::chrono::steady_clock::time_point deadline)>;

// Runs the hook once for each of `entered.entries` with that session
// (views::sessionEventJson, and a line end) on its standard input, all of
// them within one timeout. Each failure is one line on `errors`,
// "harvane: ..."; returns whether everything went through.
bool afterSession(const Extensions& extensions, const stats::Entered& entered,
                  const std::function<void(const std::string&)>& errors,
                  const ChildRunner& runChild = platform::runChild);

// Why an optional step stopped, for its line: "out of memory" for an
// allocation that failed, the exception's own text otherwise.
std::string reasonOf(const std::exception& e);

}  // namespace harvane::driver
