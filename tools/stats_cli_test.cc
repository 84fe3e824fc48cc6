// harvane-stats' command line: values joined with '=' or apart, --help and
// --version, and the usage errors, each with its status.
#include <gtest/gtest.h>

#include "platform/memory_file.h"
#include "testsupport/capture.h"
#include "testsupport/command_line.h"
#include "tools/stats_cli.h"

namespace harvane::tools {
namespace {

TEST(StatsCommandLine, ValuesHelpVersionAndUsageErrors) {
  const std::string tryHelp = "\nTry 'harvane-stats --help'.\n";
  const std::string version = testing::versionStart("harvane-stats");
  const testing::CommandLineCase cases[] = {
      // No file in this file system: the message names the path taken.
      {{"--file=other.dat"}, 1, "", "harvane-stats: other.dat: open failed: No such file or directory\n"},
      {{"--file", "other.dat"}, 1, "", "harvane-stats: other.dat: open failed: No such file or directory\n"},
      {{"--file", "a.dat", "--file=b.dat"}, 1, "", "harvane-stats: b.dat: open failed: No such file or directory\n"},
      {{"--last=3", "--file=x"}, 1, "", "harvane-stats: x: open failed: No such file or directory\n"},
      {{"--last", "3", "--csv", "--file", "x"}, 1, "", "harvane-stats: x: open failed: No such file or directory\n"},
      {{"--help"}, 0, "Usage: harvane-stats [--file PATH]", ""},
      {{"-h", "--last", "3"}, 0, "Usage: harvane-stats [--file PATH]", ""},
      {{"--version"}, 0, version, ""},
      {{"-V", "--file", "x"}, 0, version, ""},  // nothing read
      {{"--last=abc"}, 2, "", "harvane-stats: --last needs a number of sessions, not 'abc'" + tryHelp},
      {{"--last="}, 2, "", "harvane-stats: --last needs a value" + tryHelp},
      {{"--file"}, 2, "", "harvane-stats: --file needs a value" + tryHelp},
      {{"--bogus=1"}, 2, "", "harvane-stats: unknown argument '--bogus=1'" + tryHelp},
      {{"callerlog.dat"}, 2, "", "harvane-stats: unknown argument 'callerlog.dat'" + tryHelp},
      {{"--help", "-q"}, 2, "", "harvane-stats: unknown argument '-q'" + tryHelp},
      {{"--check", "--last=2"}, 2, "", "harvane-stats: --check takes no other output option" + tryHelp},
      {{"--csv", "--json"}, 2, "", "harvane-stats: --json and --csv exclude each other" + tryHelp},
  };
  for (const auto& c : cases) {
    platform::MemoryFileSystem fs;
    testing::Capture out, err;
    int status = statsMain(c.args, fs, out.file(), err.file(), std::chrono::milliseconds(0));
    testing::expectPrinted(c, status, out.text(), err.text());
  }
}

}  // namespace
}  // namespace harvane::tools
