#include "stats/stats_file.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/memory_file.h"
#include "stats/update.h"
#include "testsupport/records.h"
#include "testsupport/stats_file.h"

namespace harvane::stats {
namespace {

using record::StatsHeader;

// A file holding `slots` slots (or `size` bytes when given), each used slot
// holding a session whose node is its slot number plus one.
std::string fileOf(StatsHeader header, std::size_t slots, std::initializer_list<int> used) {
  record::StatsBlock block;
  block.header = header;
  std::string file = testing::bytesOf(block);
  file.resize(record::slotOffset(static_cast<std::int64_t>(slots)), '\0');
  for (int slot : used) {
    file.replace(record::slotOffset(slot), record::kSlotSize,
                 testing::bytesOf(testing::sessionRecord({{"node", slot + 1}, {"kind", 1}})));
  }
  return file;
}

StatsFile load(const std::string& bytes) {
  platform::MemoryFileSystem fs;
  fs.put("callerlog.dat", bytes);
  return loadStatsFile(fs, "callerlog.dat", std::chrono::milliseconds(0));
}

// What the update accepts as it stands, the reader shows as the update
// reads it: the order of the sessions, newest first.
TEST(StatsReader, ShowsTheRingAsTheUpdateReadsIt) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::int32_t> order;
  } cases[] = {
      {"a ring not yet wrapped", fileOf({2, 0, 3}, 4, {0, 1, 2}), {2, 1, 0}},
      {"a wrapped ring", fileOf({1, 2, 3}, 4, {0, 1, 2, 3}), {1, 0, 3, 2}},
      // The next session goes to slot 0 in both, as it does after lastSlot.
      {"newestSlot beyond lastSlot", fileOf({7, 0, 3}, 4, {0, 1, 2, 3}), {3, 2, 1, 0}},
      {"newestSlot -1", fileOf({-1, 0, 3}, 4, {0, 1, 2, 3}), {3, 2, 1, 0}},
      {"oldestSlot out of range counts as 0", fileOf({1, 9, 3}, 4, {0, 1, 2, 3}), {1, 0}},
      {"oldestSlot below 0 counts as 0", fileOf({1, -5, 3}, 4, {0, 1, 2, 3}), {1, 0}},
      {"a file shorter than its ring", fileOf({2, 0, 1000}, 3, {0, 1, 2}), {2, 1, 0}},
      {"a file longer than its ring", fileOf({1, 0, 1}, 5, {0, 1, 2, 3}), {1, 0}},
      {"a larger ring growing slot by slot", fileOf({2, 0, 5000}, 3, {0, 1, 2}), {2, 1, 0}},
      // Zeros from end to end: a file the next run creates anew.
      {"a zero-filled file of full length", std::string(record::kNewFileSize, '\0'), {}},
  };
  for (const auto& c : cases) {
    StatsFile f = load(c.file);
    EXPECT_FALSE(f.damage) << c.what << ": " << f.damage.value_or("");
    EXPECT_EQ(f.newestFirst(), c.order) << c.what;
    EXPECT_LE(f.slotsInFile * record::kSlotSize, c.file.size() + record::kSlotSize - 1)
        << c.what << ": reads no more than the file";
  }
}

// A slot of zeros holds no session, wherever it lies in the ring; the
// others are found by their numbers.
TEST(StatsReader, ASlotOfZerosHoldsNoSession) {
  const StatsFile f = load(fileOf({3, 0, 4}, 5, {0, 2, 3}));
  EXPECT_EQ(f.newestFirst(), (std::vector<std::int32_t>{3, 2, 0}));
  for (std::int32_t slot : {-1, 1, 4, 5}) {
    EXPECT_FALSE(f.used(slot)) << slot;
    EXPECT_THROW(f.session(slot), std::out_of_range) << slot;
  }
  for (std::int32_t slot : {0, 2, 3}) {
    EXPECT_TRUE(f.used(slot)) << slot;
    EXPECT_EQ(f.session(slot).node, slot + 1) << slot;
  }
}

// The update enters a session where the reader said the next one goes: the
// new session is then the first the reader shows.
TEST(StatsReader, NextSessionIsShownFirst) {
  for (StatsHeader h : {StatsHeader{7, 0, 3}, StatsHeader{-1, 0, 3}, StatsHeader{3, 0, 3}, StatsHeader{1, 2, 3}}) {
    platform::MemoryFileSystem fs;
    fs.put("callerlog.dat", fileOf(h, 4, {0, 1, 2, 3}));
    updateStatsFile(fs, "callerlog.dat", testing::sessionRecord({{"node", 99}, {"kind", 1}}), 1797908854,
                    std::chrono::milliseconds(0));
    StatsFile f = loadStatsFile(fs, "callerlog.dat", std::chrono::milliseconds(0));
    ASSERT_FALSE(f.newestFirst().empty());
    EXPECT_EQ(f.session(f.newestFirst().front()).node, 99) << h.newestSlot << " " << h.oldestSlot;
  }
}

TEST(StatsReader, RefusesWhatIsPlainlyNoStatisticsFile) {
  struct Case {
    const char* what;
    std::string file;
    std::string damage;
  } cases[] = {
      {"lastSlot below 0", fileOf({0, 0, -1}, 1, {}), "damaged header (newestSlot 0, oldestSlot 0, lastSlot -1)"},
      {"newestSlot below -1", fileOf({INT_MIN, 0, 5}, 6, {}),
       "damaged header (newestSlot -2147483648, oldestSlot 0, lastSlot 5)"},
      {"a next slot far behind a short file", fileOf({2000000000, 0, INT_MAX}, 0, {}),
       "damaged header (newestSlot 2000000000, oldestSlot 0, lastSlot 2147483647): slot 2000000001 lies beyond "
       "the end of the file"},
      // 0x2a2a2a2a from each four '*' of a separator record.
      {"a caller log", std::string(640, '*'),
       "damaged header (newestSlot 707406378, oldestSlot 707406378, lastSlot 707406378): newestSlot 707406378 "
       "lies beyond the end of the file"},
      // The next session would go to slot 0, but nothing of the ring is there.
      {"a ring of 2^31 slots, newest its last", fileOf({INT_MAX, 0, INT_MAX}, 1001, {}),
       "damaged header (newestSlot 2147483647, oldestSlot 0, lastSlot 2147483647): newestSlot 2147483647 lies "
       "beyond the end of the file"},
  };
  for (const auto& c : cases) {
    StatsFile f = load(c.file);
    EXPECT_EQ(f.damage.value_or("accepted"), c.damage) << c.what;
    EXPECT_TRUE(f.slots.empty()) << c.what;
    try {
      f.newestFirst();
      ADD_FAILURE() << c.what << ": shown";
    } catch (const StatsError& e) {
      EXPECT_EQ(e.what(), "callerlog.dat: " + c.damage) << c.what;
    }
  }
}

}  // namespace
}  // namespace harvane::stats
