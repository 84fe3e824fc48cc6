// Replays every saved fuzz input, the seeds and every input that once
// failed, through the fuzz targets' entry points.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/targets.h"

namespace harvane::fuzz {
namespace {

namespace fs = std::filesystem;

// Feeds each saved file to `target` as raw bytes. The target returns nothing, so an input fails by
// crashing, throwing or raising a test failure inside it.
void replay(const std::string& folder, void (*target)(const std::uint8_t*, std::size_t)) {
  int files = 0;
  for (const char* kind : {"corpus", "regressions"}) {
    fs::path dir = fs::path(HARVANE_FUZZ_DIR) / kind / folder;
    // The iterator throws when a directory is missing, so both kinds must exist for each folder. A
    // .keep file holds an otherwise empty one in place and is no input.
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file() || entry.path().filename() == ".keep") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), {});
      // Names the input in failures reported while the target runs.
      SCOPED_TRACE(entry.path().string());
      target(data.data(), data.size());
      ++files;
    }
  }
  // A wrong or empty folder would otherwise pass without testing anything.
  EXPECT_GT(files, 0) << "no inputs for " << folder;
}

TEST(FuzzRegression, CallerLogInputs) { replay("callerlog", runCallerLog); }

TEST(FuzzRegression, StatsUpdateInputs) { replay("stats", runStatsUpdate); }

TEST(FuzzRegression, HistoryAppendInputs) { replay("history", runHistoryAppend); }

TEST(FuzzRegression, StatsReaderInputs) { replay("reader", runStatsReader); }

TEST(FuzzRegression, HistoryQueryInputs) { replay("query", runHistoryQuery); }

TEST(FuzzRegression, TemplateInputs) { replay("template", runTemplate); }

}  // namespace
}  // namespace harvane::fuzz
