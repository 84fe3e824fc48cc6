// harvane-stats: shows callerlog.dat as text, JSON or CSV, or checks it.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file.h"

namespace harvane::tools {

// Runs the program with its arguments (without the program's name) and
// returns the exit status: 0, 1 for a file that cannot be read or has
// problems, 2 for a usage error.
int statsMain(const std::vector<std::string>& args, platform::FileSystem& fs, std::FILE* out, std::FILE* err,
              std::chrono::milliseconds wait = std::chrono::seconds(10));

}  // namespace harvane::tools
