// The [hook] and [metrics] sections of harvane.toml.
#include <gtest/gtest.h>

#include "config/harvane_toml.h"

namespace harvane::driver {
namespace {

using namespace config;

// Parses a text with both sections filled in, then one with only the required key of [hook], so
// that accepted values and the default timeout are each checked.
TEST(HookToml, TakesTheCommandAsWrittenAndItsTimeout) {
  const ExtensionsFile file = parseExtensions(
      "[hook]\ncommand = [\"/usr/lib/harvane/tell\", \"my board\", \"$HOME\", \"\"]\ntimeout = 3600\n"
      "[metrics]\nfile = \"/var/lib/prometheus/node-exporter/harvane.prom\"\n",
      "harvane.toml");
  // Printing the list puts the parser's own messages into the test's failure.
  EXPECT_TRUE(file.problems.empty()) << ::testing::PrintToString(file.problems);
  // ASSERT rather than EXPECT, since the lines below dereference the hook and must not run without
  // one.
  ASSERT_TRUE(file.extensions.hook);
  // Each array element stays one argument: the space in "my board" splits nothing, "$HOME" is not
  // expanded, and the empty last argument is kept. Only the program itself may not be empty, as
  // the next test shows.
  EXPECT_EQ(file.extensions.hook->command,
            (std::vector<std::string>{"/usr/lib/harvane/tell", "my board", "$HOME", ""}));
  // 3600 is the highest timeout accepted; 3601 is refused in the next test.
  EXPECT_EQ(file.extensions.hook->timeoutSeconds, 3600);
  ASSERT_TRUE(file.extensions.metrics);
  EXPECT_EQ(file.extensions.metrics->file, "/var/lib/prometheus/node-exporter/harvane.prom");

  const ExtensionsFile plain = parseExtensions("[hook]\ncommand = [\"true\"]\n", "harvane.toml");
  ASSERT_TRUE(plain.extensions.hook);
  // Without a timeout key the hook gets 10 seconds.
  EXPECT_EQ(plain.extensions.hook->timeoutSeconds, 10);
}

// Runs a table of texts with one mistake each. A wrong value is reported where the value starts:
// in "timeout = 0" the key and " = " take ten characters, so the column is 11, and after "file = "
// it is 8. An unknown key is reported at the key itself, column 1, and a missing key at its
// section's header, 1:1.
TEST(HookToml, NamesEveryWrongValueWithItsLineAndColumn) {
  struct Bad {
    const char* what;
    std::string text;
    std::string problem;
  };
  const std::vector<Bad> cases = {
      {"a command that is a string", "[hook]\ncommand = \"/bin/tell --all\"\n",
       "harvane.toml:2:11: 'command' in [hook] must be an array of strings (the program and its arguments), not a string"},
      {"an empty command", "[hook]\ncommand = []\n", "harvane.toml:2:11: 'command' in [hook] must name at least the program"},
      {"a number among the arguments", "[hook]\ncommand = [\"tell\", 3]\n",
       "harvane.toml:2:11: 'command' in [hook] must hold only strings, not an integer"},
      {"an empty program", "[hook]\ncommand = [\"\", \"x\"]\n",
       "harvane.toml:2:11: 'command' in [hook] must not name an empty program"},
      {"a NUL in an argument", "[hook]\ncommand = [\"tell\", \"a\\u0000b\"]\n",
       "harvane.toml:2:11: 'command' in [hook] must not hold a NUL character"},
      {"no command", "[hook]\ntimeout = 5\n", "harvane.toml:1:1: [hook] needs 'command'"},
      {"a timeout of 0", "[hook]\ncommand = [\"tell\"]\ntimeout = 0\n",
       "harvane.toml:3:11: 'timeout' in [hook] must be a whole number of seconds from 1 to 3600"},
      {"a negative timeout", "[hook]\ncommand = [\"tell\"]\ntimeout = -5\n",
       "harvane.toml:3:11: 'timeout' in [hook] must be a whole number of seconds from 1 to 3600"},
      {"a timeout of more than an hour", "[hook]\ncommand = [\"tell\"]\ntimeout = 3601\n",
       "harvane.toml:3:11: 'timeout' in [hook] must be a whole number of seconds from 1 to 3600"},
      {"a timeout that is not a whole number", "[hook]\ncommand = [\"tell\"]\ntimeout = 2.5\n",
       "harvane.toml:3:11: 'timeout' in [hook] must be a whole number of seconds from 1 to 3600, not a number"},
      {"a timeout in words", "[hook]\ncommand = [\"tell\"]\ntimeout = \"10 s\"\n",
       "harvane.toml:3:11: 'timeout' in [hook] must be a whole number of seconds from 1 to 3600, not a string"},
      {"an unknown key in [hook]", "[hook]\ncommand = [\"tell\"]\nshell = true\n",
       "harvane.toml:3:1: unknown key 'shell' in [hook]"},
      {"metrics without a file", "[metrics]\n", "harvane.toml:1:1: [metrics] needs 'file'"},
      {"a metrics file that is a number", "[metrics]\nfile = 9100\n",
       "harvane.toml:2:8: 'file' in [metrics] must be a string (a path), not an integer"},
      {"an unknown key in [metrics]", "[metrics]\nfile = \"m.prom\"\nport = 9100\n",
       "harvane.toml:3:1: unknown key 'port' in [metrics]"},
  };
  for (const Bad& bad : cases) {
    SCOPED_TRACE(bad.what);
    const ExtensionsFile file = parseExtensions(bad.text, "harvane.toml");
    // Comparing the whole list demands exactly one problem, so a second message about the same
    // mistake fails too.
    EXPECT_EQ(file.problems, std::vector<std::string>{bad.problem});
    // A section with a problem switches nothing on.
    EXPECT_FALSE(file.extensions.hook);
    EXPECT_FALSE(file.extensions.metrics);
  }
}

}  // namespace
}  // namespace harvane::driver
