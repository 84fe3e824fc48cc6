// harvane-stats: shows callerlog.dat as text, JSON or CSV, or checks it.
#pragma once

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"

namespace harvane::tools {

// Runs the program with its arguments (without the program's name) and
// returns the exit status: 0, 1 for a file that cannot be read or has
// problems, 2 for a usage error. `boardConfiguration` is the board
// configuration that PCBDAT names, if set: --output never replaces a
// node's caller log. `now` is the time a bulletin or the page is made at,
// or nothing for the system's clock.
int statsMain(const std::vector<std::string>& args, platform::FileSystem& fs, std::FILE* out, std::FILE* err,
              std::chrono::milliseconds wait = std::chrono::seconds(10),
              const std::optional<std::string>& boardConfiguration = std::nullopt,
              std::optional<std::time_t> now = std::nullopt);

}  // namespace harvane::tools
