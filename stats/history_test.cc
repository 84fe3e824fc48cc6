#include "stats/history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_file.h"
#include "stats/history_recent.h"
#include "testsupport/history.h"
#include "testsupport/records.h"

namespace harvane::stats {
namespace {

using record::HistoryEntry;

HistoryEntry entryOf(std::uint32_t recordedAt, std::int16_t node) {
  return {{recordedAt, 3600}, testing::sessionRecord({{"node", node}, {"userName", "ANNA LEE"}})};
}

// `bytes` with the front of entry `n` zeroed, up to the next 512-byte sector.
std::string tornFront(std::string bytes, std::size_t n) {
  const std::size_t at = 16 + n * record::kHistoryEntrySize;
  const std::size_t sector = (at / 512 + 1) * 512;
  const std::size_t end = std::min(sector, at + record::kHistoryEntrySize - 1);
  bytes.replace(at, end - at, std::string(end - at, '\0'));
  return bytes;
}

struct Read {
  HistoryEnd end;
  std::vector<HistoryEntry> all;
  std::vector<HistoryEntry> newestFirst;
  HistorySkipped skipped, skippedNewestFirst;
};

// Every reader of the history at once: they must agree on what an entry is.
Read readAll(const std::string& bytes) {
  platform::MemoryFileSystem fs;
  fs.put("history.dat", bytes);
  auto file = fs.openShared("history.dat");
  Read r{readHistoryEnd(*file), {}, {}, {}, {}};
  r.skipped = forEachHistoryEntry(*file, [&](const HistoryEntry& e) { r.all.push_back(e); });
  r.skippedNewestFirst = forEachHistoryEntryNewestFirst(*file, [&](const HistoryEntry& e) {
    r.newestFirst.push_back(e);
    return true;
  });
  return r;
}

TEST(HistoryReader, ReadsEveryWholeEntryAndTheLastOne) {
  const std::vector<HistoryEntry> three = {entryOf(100, 1), entryOf(200, 2), entryOf(300, 1)};
  const std::string whole = testing::historyFileOf(three);
  const std::uint64_t kEntry = record::kHistoryEntrySize;
  struct Case {
    const char* what;
    std::string bytes;
    bool started;
    std::vector<HistoryEntry> entries;
    std::uint64_t wholeSize;
    // What every reader passes over: entries failing their check with a
    // whole one behind them, and the bytes behind the last whole one.
    std::uint64_t passedEntries, firstAt, tailBytes;
    bool damaged;  // more behind the last whole entry than a torn append leaves
  } cases[] = {
      {"empty: a new history", "", false, {}, 0, 0, 0, 0, false},
      // A creation cut short by a crash leaves a part of the header, or its
      // length and not its sector: zeros.
      {"part of the header", whole.substr(0, 5), false, {}, 0, 0, 0, 0, false},
      {"a header's length of zeros", std::string(16, '\0'), false, {}, 0, 0, 0, 0, false},
      {"a creation's length of zeros", std::string(16 + kEntry, '\0'), false, {}, 0, 0, 0, 0, false},
      {"header only", whole.substr(0, 16), true, {}, 16, 0, 0, 0, false},
      {"three entries", whole, true, three, whole.size(), 0, 0, 0, false},
      {"torn last entry", whole.substr(0, whole.size() - 1), true, {three[0], three[1]}, 16 + 288, 0, 0, kEntry - 1,
       false},
      {"one byte of a fourth", whole + "x", true, three, whole.size(), 0, 0, 1, false},
      // A power cut tore the last append at a sector boundary: its length
      // landed, its front did not.
      {"last entry of full length failing its check", tornFront(whole, 2), true, {three[0], three[1]}, 16 + 288, 0,
       0, kEntry, false},
      {"last entry all zeros", whole.substr(0, 16 + 288) + std::string(kEntry, '\0'), true, {three[0], three[1]},
       16 + 288, 0, 0, kEntry, false},
      // Damage further back is passed over: it is no entry, whatever its
      // bytes would say.
      {"an entry within failing its check", tornFront(whole, 1), true, {three[0], three[2]}, whole.size(), 1,
       16 + kEntry, 0, false},
      {"two last entries failing", tornFront(tornFront(whole, 1), 2), true, {three[0]}, 16 + kEntry, 0, 0,
       2 * kEntry, true},
      {"a failing last entry and a part of another", tornFront(whole, 2) + "x", true, {three[0], three[1]}, 16 + 288,
       0, 0, kEntry + 1, true},
      {"stray bytes after the first entry", std::string(whole).insert(16 + kEntry, 16, 's'), true, {three[0]},
       16 + kEntry, 0, 0, 2 * kEntry + 16, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Read r = readAll(c.bytes);
    EXPECT_EQ(r.end.started, c.started);
    EXPECT_EQ(r.end.size, c.bytes.size());
    EXPECT_EQ(r.end.wholeSize(), c.wholeSize);
    EXPECT_EQ(r.end.damaged, c.damaged);
    EXPECT_EQ(r.all, c.entries);
    EXPECT_EQ(r.newestFirst, std::vector<HistoryEntry>(c.entries.rbegin(), c.entries.rend()));
    if (c.entries.empty()) {
      EXPECT_FALSE(r.end.last.has_value());
    } else {
      EXPECT_EQ(r.end.last, c.entries.back());
    }
    for (const HistorySkipped& skipped : {r.skipped, r.skippedNewestFirst}) {
      EXPECT_EQ(skipped.entries, c.passedEntries);
      EXPECT_EQ(skipped.firstAt, c.firstAt);
      EXPECT_EQ(skipped.tailBytes, c.tailBytes);
      if (c.tailBytes > 0) {
        EXPECT_EQ(skipped.tailAt, c.wholeSize);
      }
    }
  }
}

TEST(HistoryReader, ReadsAcrossItsBlocks) {
  // More entries than one read takes, and not a multiple of it.
  std::vector<HistoryEntry> many;
  for (std::uint32_t i = 0; i < 9000; ++i) many.push_back(entryOf(i, static_cast<std::int16_t>(i % 16)));
  Read r = readAll(testing::historyFileOf(many));
  EXPECT_EQ(r.all, many);
  EXPECT_EQ(r.newestFirst, std::vector<HistoryEntry>(many.rbegin(), many.rend()));
  EXPECT_EQ(r.end.last, many.back());
}

TEST(HistoryReader, RefusesWhatIsNotAHistoryItKnows) {
  const std::string ours = testing::historyFileOf({entryOf(100, 1)});
  std::string laterVersion = ours;
  laterVersion[8] = 2;
  std::string otherSize = ours;
  otherSize[12] = static_cast<char>(148);
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"a caller log", std::string(64, ' '), "not a Harvane history file"},
      {"a short other file", "Hello", "not a Harvane history file"},
      {"callerlog.dat", std::string(364, '\0'), "not a Harvane history file"},
      {"a later version", laterVersion,
       "history version 2 with entries of 144 bytes is not one this version of Harvane knows"},
      {"other entries", otherSize,
       "history version 1 with entries of 148 bytes is not one this version of Harvane knows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryFileSystem fs;
    fs.put("history.dat", c.bytes);
    auto file = fs.openShared("history.dat");
    try {
      readHistoryEnd(*file);
      ADD_FAILURE() << "read as a history";
    } catch (const HistoryError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_THROW(forEachHistoryEntry(*file, [](const HistoryEntry&) {}), HistoryError);
  }
}

}  // namespace
}  // namespace harvane::stats
