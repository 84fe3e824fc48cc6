#include "stats/spool.h"

#include <gtest/gtest.h>

#include "platform/memory_file.h"
#include "testsupport/records.h"

namespace harvane::stats {
namespace {

const std::string kSpool = "callerlog.dat.node7.spool";

SpooledSession entry(std::int64_t logStart, std::uint32_t stamp) {
  return {testing::sessionRecord({{"node", 7}, {"kind", 1}, {"logStart", logStart}, {"userName", "ANNA LEE"}}),
          stamp};
}

TEST(Spool, KeepsSessionsInOrderBesideTheStatisticsFile) {
  EXPECT_EQ(spoolPath("callerlog.dat", 7), kSpool);
  EXPECT_EQ(spoolPath("/srv/bbs/callerlog.dat", 12), "/srv/bbs/callerlog.dat.node12.spool");
  platform::MemoryFileSystem fs;
  EXPECT_TRUE(readSpool(fs, kSpool).empty()) << "no spool, no sessions";
  spoolSession(fs, kSpool, entry(64, 1797908854));
  spoolSession(fs, kSpool, entry(128, 0xffffffffu));
  EXPECT_EQ(fs.contents(kSpool).size(), 2 * kSpoolEntrySize);
  EXPECT_EQ(fs.contents(kSpool).substr(0, 4), std::string("\x76\xe9\x29\x6b", 4)) << "stamp, little-endian";
  EXPECT_EQ(readSpool(fs, kSpool), (std::vector<SpooledSession>{entry(64, 1797908854), entry(128, 0xffffffffu)}));
}

// A run killed while it appended leaves part of an entry: it is no session,
// and the next append writes over it.
TEST(Spool, EntryCutShortIsNoSession) {
  platform::MemoryFileSystem fs;
  spoolSession(fs, kSpool, entry(64, 100));
  fs.put(kSpool, fs.contents(kSpool) + std::string(50, 'x'));
  EXPECT_EQ(readSpool(fs, kSpool), std::vector<SpooledSession>{entry(64, 100)});
  spoolSession(fs, kSpool, entry(128, 200));
  EXPECT_EQ(fs.contents(kSpool).size(), 2 * kSpoolEntrySize);
  EXPECT_EQ(readSpool(fs, kSpool), (std::vector<SpooledSession>{entry(64, 100), entry(128, 200)}));
}

// What a power cut may leave of an append that was not synced: an entry of
// the right length that is not the one written. None of them is a session,
// and the entries around them still are.
TEST(Spool, EntryThatIsNotWhatWasWrittenIsNoSession) {
  platform::MemoryFileSystem fs;
  spoolSession(fs, kSpool, entry(64, 100));
  spoolSession(fs, kSpool, entry(128, 200));
  spoolSession(fs, kSpool, entry(192, 300));
  const std::string whole = fs.contents(kSpool);
  struct Case {
    const char* what;
    std::size_t at;
    std::string bytes;
  } cases[] = {
      {"front zeros, as a write torn at a sector boundary leaves", kSpoolEntrySize, std::string(92, '\0')},
      {"all zeros, a length that landed without its bytes", kSpoolEntrySize, std::string(kSpoolEntrySize, '\0')},
      {"one byte of the session changed", kSpoolEntrySize + kSpoolSessionAt + 40, "X"},
      {"the check itself torn", kSpoolEntrySize + kSpoolCheckAt, std::string(2, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = whole;
    damaged.replace(c.at, c.bytes.size(), c.bytes);
    fs.put(kSpool, damaged);
    EXPECT_EQ(readSpool(fs, kSpool), (std::vector<SpooledSession>{entry(64, 100), entry(192, 300)}));
  }
}

TEST(Spool, FailureOfTheAppendIsReported) {
  platform::MemoryFileSystem fs;
  fs.setCapacity(100);
  EXPECT_THROW(spoolSession(fs, kSpool, entry(64, 100)), platform::IoError);
}

}  // namespace
}  // namespace harvane::stats
