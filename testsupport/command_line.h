// Tables of command lines for the programs' options: for each, the exit
// status, what standard output begins with and standard error in full.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harvane/about.h"

namespace harvane::testing {

struct CommandLineCase {
  std::vector<std::string> args;
  int status;
  std::string outStart;
  std::string err;
};

// How --version of `program` begins: the GNU form, with the licence.
inline std::string versionStart(const std::string& program) {
  return program + " (Harvane) " + std::string(about::kVersion) +
         "\n"
         "Copyright (C) 2026 Harvane developers\n"
         "License MIT: <https://opensource.org/licenses/MIT>\n";
}

// Checks what one row's run printed. A failed run prints nothing on
// standard output; a usage text ends with where to report bugs.
inline void expectPrinted(const CommandLineCase& c, int status, const std::string& out, std::string err) {
  const std::string shown = ::testing::PrintToString(c.args);
#ifdef _WIN32
  // Standard error stays in text mode there, where lines end in CR LF.
  for (std::size_t at; (at = err.find("\r\n")) != std::string::npos;) err.erase(at, 1);
#endif
  EXPECT_EQ(status, c.status) << shown << err;
  EXPECT_EQ(err, c.err) << shown;
  EXPECT_EQ(out.rfind(c.outStart, 0), 0u) << shown << out;
  if (c.status != 0) {
    EXPECT_EQ(out, "") << shown;
  }
  if (c.outStart.rfind("Usage: ", 0) == 0) {
    const std::string bugs = "\nReport bugs to: developers@harvane.org\n";
    EXPECT_TRUE(out.size() >= bugs.size() && out.compare(out.size() - bugs.size(), bugs.size(), bugs) == 0)
        << shown << out;
  }
}

}  // namespace harvane::testing
