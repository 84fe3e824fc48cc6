// The sample board's runs at a time of our choosing: its calls, logged at
// 08:30 and 08:45 and recorded by runs at noon, are of the hour from 08:00
// in the displays, whether they come from the history or from the ring.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "driver/run.h"
#include "platform/memory_file.h"
#include "testsupport/capture.h"
#include "testsupport/clock.h"

namespace harvane::driver {
namespace {

constexpr std::time_t kNoon = 1797940800;  // Tue Dec 22 12:00:00 2026 UTC

std::string sampleFile(const std::string& name) {
  std::ifstream in(std::string(HARVANE_EXAMPLE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SampleBoardDisplays, ACallIsOfTheHourItWasLoggedIn) {
  testing::setTimeZone("UTC0");
  const struct {
    const char* what;
    const char* history;
  } cases[] = {{"from the history", "[history]\nfile = \"history.dat\"\n"}, {"from the ring", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryFileSystem fs;
    for (const char* name : {"board.cfg", "CALLER1", "CALLER2"}) fs.put(name, sampleFile(name));
    fs.put("hours.txt", "{{#hours}}{{period}} {{callers.sessions}}\n{{/hours}}busiest {{charts.busiestHour}}\n");
    fs.put("harvane.toml",
           std::string(c.history) + "[bulletin.hours]\ntemplate = \"hours.txt\"\noutput = \"hours.out\"\n");
    for (const char* node : {"1", "2"}) {
      testing::Capture out, err;
      const int status = run(Environment{"board.cfg", node}, kNoon + 60 * (node[0] - '0'), fs, out.file(),
                             err.file(), Settings{"callerlog.dat", std::chrono::milliseconds(0)});
      ASSERT_EQ(status, 0) << err.text();
    }
    const std::string hours = fs.contents("hours.out");
    EXPECT_NE(hours.find("\n08 2\n"), std::string::npos) << hours;
    EXPECT_NE(hours.find("\n12 0\n"), std::string::npos) << hours;
    EXPECT_NE(hours.find("busiest 08"), std::string::npos) << hours;
  }
}

}  // namespace
}  // namespace harvane::driver
