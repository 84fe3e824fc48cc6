#include "stats/update.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/memory_file.h"
#include "testsupport/clock.h"
#include "testsupport/records.h"
#include "testsupport/stats_file.h"

namespace harvane::stats {
namespace {

using record::SessionKind;
using record::SessionRecord;

using testing::blockOf;
using testing::slotOf;

const std::string kPath = "callerlog.dat";
constexpr std::chrono::milliseconds kNoWait{0};

class StatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::setTimeZone("UTC0");
  }
};

// Seconds since 1970 of a UTC time; tests run with TZ=UTC.
std::uint32_t at(int year, int month, int day, int hour = 12, int minute = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return static_cast<std::uint32_t>(testing::fromUtc(tm));
}

// Each call gives another session, as each run reads another part of its
// caller log: a repeated one would not be counted again.
record::SessionRecord session(record::SessionKind kind, std::int16_t downloads = 0, std::int16_t node = 1) {
  static std::int64_t logStart = 0;
  logStart += 64;
  return testing::sessionRecord({{"logStart", logStart}, {"node", node}, {"kind", static_cast<std::int16_t>(kind)},
                                 {"downloads", downloads}, {"downloadBytes", downloads * 1000}, {"uploads", 2},
                                 {"uploadBytes", 300}, {"messagesLeft", 1}, {"userName", "ANNA LEE"},
                                 {"startTime", node * 10}});
}

std::string label(const record::DateLabel& l) { return std::string(l.data(), ::strnlen(l.data(), l.size())); }

TEST_F(StatsTest, FirstRunCreatesTheWholeFile) {
  for (record::SessionKind kind : {record::SessionKind::Caller, record::SessionKind::IncomingMail, record::SessionKind::MailRun}) {
    platform::MemoryFileSystem fs;
    record::SessionRecord s = session(kind, 5);
    std::uint32_t now = at(2026, 12, 22, 3, 7);
    updateStatsFile(fs, kPath, s, now, kNoWait);
    std::string file = fs.contents(kPath);
    ASSERT_EQ(file.size(), 132496u);
    EXPECT_EQ(file.substr(0, 12), std::string("\0\0\0\0\0\0\0\0\xe8\x03\0\0", 12));
    record::StatsBlock b = blockOf(file);
    const record::DailyTotals expected = testing::dailyTotals(
        {{"stamp", now}, {"dateLabel", "22-11-126"}, {"downloads", 5}, {"downloadBytes", 5000}, {"uploads", 2},
         {"uploadBytes", 300}, {"messagesLeft", 1}, {"calls", 1}});
    bool caller = kind == record::SessionKind::Caller;
    EXPECT_EQ(b.callersToday, caller ? expected : record::DailyTotals{});
    EXPECT_EQ(b.mailToday, caller ? record::DailyTotals{} : expected);
    EXPECT_EQ(b.callersPreviousDay, record::DailyTotals{});
    EXPECT_EQ(b.mailPreviousDay, record::DailyTotals{});
    EXPECT_EQ(b.callerPeaks, record::DailyPeaks{}) << "the first session enters no best day";
    EXPECT_EQ(b.mailPeaks, record::DailyPeaks{});
    EXPECT_EQ(file.substr(364, 132), std::string(reinterpret_cast<const char*>(record::encode(s).data()), 132));
    EXPECT_EQ(file.substr(364 + 132), std::string(1000 * 132, '\0'));
  }
}

// Runs one update of an existing file built from `block`, with every slot
// of a 1001-slot ring zero.
struct Updated {
  record::StatsBlock block;
  std::string file;
};
Updated update(const record::StatsBlock& block, const record::SessionRecord& s, std::uint32_t now) {
  platform::MemoryFileSystem fs;
  record::StatsBlockBytes bytes = record::encode(block);
  std::string file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  file.resize(record::kNewFileSize, '\0');
  fs.put(kPath, file);
  updateStatsFile(fs, kPath, s, now, kNoWait);
  return {blockOf(fs.contents(kPath)), fs.contents(kPath)};
}

TEST_F(StatsTest, SecondCallerOfTheDayCountsAndSetsTheBestDay) {
  platform::MemoryFileSystem fs;
  updateStatsFile(fs, kPath, session(record::SessionKind::Caller, 1, 1), at(2026, 12, 22, 8), kNoWait);
  record::SessionRecord second = session(record::SessionKind::Caller, 2, 2);
  updateStatsFile(fs, kPath, second, at(2026, 12, 22, 9), kNoWait);
  std::string file = fs.contents(kPath);
  ASSERT_EQ(file.size(), 132496u);
  record::StatsBlock b = blockOf(file);
  EXPECT_EQ(b.header, (record::StatsHeader{1, 0, 1000}));
  EXPECT_EQ(b.callersToday.calls, 2);
  EXPECT_EQ(b.callersToday.downloads, 3);
  EXPECT_EQ(b.callersToday.stamp, at(2026, 12, 22, 9));
  EXPECT_EQ(b.callerPeaks.calls.value, 2);
  EXPECT_EQ(label(b.callerPeaks.calls.dateLabel), "22-11-126");
  EXPECT_EQ(b.callerPeaks.downloads.value, 3);
  EXPECT_EQ(b.callerPeaks.downloadBytes.value, 3000);
  EXPECT_EQ(b.callerPeaks.uploads.value, 4);
  EXPECT_EQ(b.callerPeaks.uploadBytes.value, 600);
  EXPECT_EQ(b.callerPeaks.messagesLeft.value, 2);
  EXPECT_EQ(b.mailToday, record::DailyTotals{});
  EXPECT_EQ(b.mailPeaks, record::DailyPeaks{});
  EXPECT_EQ(slotOf(file, 1), second);
  EXPECT_EQ(slotOf(file, 0).node, 1);
}

TEST_F(StatsTest, SessionsGoToTheTotalsOfTheirKind) {
  platform::MemoryFileSystem fs;
  updateStatsFile(fs, kPath, session(record::SessionKind::Caller), at(2026, 12, 22, 8), kNoWait);
  updateStatsFile(fs, kPath, session(record::SessionKind::MailRun, 4), at(2026, 12, 22, 9), kNoWait);
  record::StatsBlock afterMail = blockOf(fs.contents(kPath));
  EXPECT_EQ(afterMail.mailToday.calls, 1) << "a mail session starts mail totals from zero";
  EXPECT_EQ(afterMail.mailToday.downloads, 4);
  EXPECT_EQ(afterMail.mailToday.stamp, at(2026, 12, 22, 9));
  EXPECT_EQ(label(afterMail.mailToday.dateLabel), "22-11-126");
  EXPECT_EQ(afterMail.mailPeaks.downloads.value, 4);
  EXPECT_EQ(afterMail.callerPeaks, record::DailyPeaks{});
  updateStatsFile(fs, kPath, session(record::SessionKind::Caller), at(2026, 12, 22, 10), kNoWait);
  record::StatsBlock afterCaller = blockOf(fs.contents(kPath));
  EXPECT_EQ(afterCaller.mailToday, afterMail.mailToday) << "a caller leaves mail totals alone";
  EXPECT_EQ(afterCaller.mailPeaks, afterMail.mailPeaks);
  EXPECT_EQ(afterCaller.callersToday.calls, 2);
}

TEST_F(StatsTest, DayChangeComparesYearMonthAndDaySeparately) {
  struct Case {
    const char* what;
    std::uint32_t stamp;
    std::uint32_t now;
    bool changes;
  } cases[] = {
      {"same day, later", at(2026, 12, 22, 1), at(2026, 12, 22, 23), false},
      {"next day", at(2026, 12, 22, 23), at(2026, 12, 23, 0), true},
      {"month lower", at(2026, 3, 10), at(2026, 4, 5), true},
      {"year lower", at(2025, 12, 31, 23), at(2026, 1, 1, 1), true},
      {"day lower, month higher", at(2026, 4, 5), at(2026, 3, 10), true},
      {"in the future, same month and day", at(2027, 6, 15), at(2026, 6, 15), false},
      {"in the future, month lower", at(2027, 1, 20), at(2026, 6, 15), true},
      {"past 2038", at(2038, 1, 19, 3, 14), at(2038, 1, 20, 0), true},
      {"late in 2106", at(2106, 2, 6), at(2106, 2, 7, 1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    record::StatsBlock before;
    before.header = record::StatsHeader{0, 0, 1000};
    before.callersToday.stamp = c.stamp;
    before.callersToday.dateLabel = {'o', 'l', 'd', '\0', 'x', 'y', 'z', 0, 0, 0, 0, 'q'};
    before.callersToday.calls = 9;
    before.callersToday.downloads = 8;
    before.mailToday = before.callersToday;
    before.mailToday.calls = 4;
    Updated u = update(before, session(record::SessionKind::Caller, 1), c.now);
    std::string nowLabel = record::dateLabelText(*brokenDown(c.now));
    if (c.changes) {
      EXPECT_EQ(u.block.callersPreviousDay, before.callersToday) << "all 40 bytes move";
      EXPECT_EQ(u.block.mailPreviousDay, before.mailToday) << "both kinds change day";
      EXPECT_EQ(u.block.callersToday.calls, 1);
      EXPECT_EQ(u.block.callersToday.downloads, 1);
      EXPECT_EQ(u.block.mailToday.calls, 0);
      EXPECT_EQ(u.block.mailToday.downloads, 0);
      EXPECT_EQ(u.block.mailToday.stamp, c.now);
      EXPECT_EQ(label(u.block.mailToday.dateLabel), nowLabel);
    } else {
      EXPECT_EQ(u.block.callersPreviousDay, record::DailyTotals{});
      EXPECT_EQ(u.block.mailPreviousDay, record::DailyTotals{});
      EXPECT_EQ(u.block.callersToday.calls, 10);
      EXPECT_EQ(u.block.mailToday, before.mailToday);
    }
    EXPECT_EQ(u.block.callersToday.stamp, c.now);
    EXPECT_EQ(label(u.block.callersToday.dateLabel), nowLabel);
  }
}

TEST_F(StatsTest, UnusedTotalsDoNotChangeDay) {
  // Callers on day 2 and day 4 after a mail session on day 1.
  platform::MemoryFileSystem fs;
  updateStatsFile(fs, kPath, session(record::SessionKind::Caller), at(2026, 12, 1), kNoWait);
  record::StatsBlock created = blockOf(fs.contents(kPath));
  updateStatsFile(fs, kPath, session(record::SessionKind::Caller), at(2026, 12, 2), kNoWait);
  record::StatsBlock b = blockOf(fs.contents(kPath));
  EXPECT_EQ(b.mailToday, record::DailyTotals{}) << "a stamp of 0 does not move";
  EXPECT_EQ(b.mailPreviousDay, record::DailyTotals{});
  EXPECT_EQ(b.callersPreviousDay, created.callersToday);

  platform::MemoryFileSystem fs2;
  updateStatsFile(fs2, kPath, session(record::SessionKind::IncomingMail), at(2026, 12, 1), kNoWait);
  updateStatsFile(fs2, kPath, session(record::SessionKind::Caller), at(2026, 12, 2), kNoWait);
  updateStatsFile(fs2, kPath, session(record::SessionKind::Caller), at(2026, 12, 4), kNoWait);
  b = blockOf(fs2.contents(kPath));
  EXPECT_EQ(label(b.mailPreviousDay.dateLabel), "02-11-126") << "day 2, with zero counts";
  EXPECT_EQ(b.mailPreviousDay.calls, 0);
  EXPECT_EQ(b.mailPreviousDay.stamp, at(2026, 12, 2));
  EXPECT_EQ(label(b.mailToday.dateLabel), "04-11-126");
}

TEST_F(StatsTest, RingAdvancesAndWraps) {
  struct Case {
    record::StatsHeader before;
    record::StatsHeader after;
  } cases[] = {
      {{0, 0, 1000}, {1, 0, 1000}},
      {{999, 0, 1000}, {1000, 0, 1000}},
      {{1000, 0, 1000}, {0, 1, 1000}},
      {{999, 1000, 1000}, {1000, 0, 1000}},
      {{5, 6, 1000}, {6, 7, 1000}},
      {{5, 2000, 1000}, {6, 0, 1000}},
      {{-1, 0, 1000}, {0, 1, 1000}},
      {{3, 0, 3}, {0, 1, 3}},
      {{0, 0, 0}, {0, 1 - 1, 0}},  // one slot: oldest moves to 1, then back to 0
      {{INT_MAX, INT_MAX, INT_MAX}, {0, INT_MAX, INT_MAX}},
      {{INT_MAX - 1, INT_MAX, INT_MAX}, {INT_MAX, 0, INT_MAX}},
  };
  for (const auto& c : cases) {
    record::StatsBlock block;
    block.header = c.before;
    std::int32_t slot = enterSession(block, session(record::SessionKind::Caller), at(2026, 12, 22));
    EXPECT_EQ(block.header, c.after) << c.before.newestSlot << "," << c.before.oldestSlot << ","
                                     << c.before.lastSlot;
    EXPECT_EQ(slot, c.after.newestSlot);
  }
}

TEST_F(StatsTest, SessionGoesIntoTheNewestSlot) {
  record::StatsBlock before;
  before.header = record::StatsHeader{1000, 0, 1000};
  record::SessionRecord s = session(record::SessionKind::Caller, 3, 9);
  Updated u = update(before, s, at(2026, 12, 22));
  EXPECT_EQ(u.block.header, (record::StatsHeader{0, 1, 1000}));
  EXPECT_EQ(slotOf(u.file, 0), s);
  EXPECT_EQ(u.file.size(), record::kNewFileSize);

  // A file shorter than its slots grows to hold the one written.
  platform::MemoryFileSystem fs;
  record::StatsBlock small;
  small.header = record::StatsHeader{4, 0, 1000};
  record::StatsBlockBytes bytes = record::encode(small);
  fs.put(kPath, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  updateStatsFile(fs, kPath, s, at(2026, 12, 22), kNoWait);
  EXPECT_EQ(fs.contents(kPath).size(), record::slotOffset(5) + 132);
  EXPECT_EQ(slotOf(fs.contents(kPath), 5), s);

  // A larger ring, allocated up to its newest slot, grows slot by slot.
  record::StatsBlock large;
  large.header = record::StatsHeader{1999, 0, 5000};
  bytes = record::encode(large);
  std::string file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  file.resize(record::slotOffset(2000), '\0');
  fs.put(kPath, file);
  updateStatsFile(fs, kPath, s, at(2026, 12, 22), kNoWait);
  EXPECT_EQ(fs.contents(kPath).size(), record::slotOffset(2001));
  EXPECT_EQ(slotOf(fs.contents(kPath), 2000), s);
}

TEST_F(StatsTest, BestDaysRiseOnlyWhenBeaten) {
  record::StatsBlock before;
  before.header = record::StatsHeader{0, 0, 1000};
  before.callersToday.stamp = at(2026, 12, 22, 8);
  before.callersToday.calls = 1;
  before.callersToday.downloads = 4;
  before.callerPeaks.calls = record::PeakEntry{2, {'0', '1', '-', '0', '0', '-', '9', '7', '\0', '#', 'Z', 'Z'}};
  before.callerPeaks.downloads = record::PeakEntry{4, {'0', '2', '-', '0', '0', '-', '9', '7', '\0', 0, 0, 0}};
  before.callerPeaks.uploads = record::PeakEntry{100, {'0', '3', '-', '0', '0', '-', '9', '7', '\0', 0, 0, 0}};
  Updated u = update(before, session(record::SessionKind::Caller, 1), at(2026, 12, 22, 9));
  // calls 2 equals the best: kept with its day.
  EXPECT_EQ(u.block.callerPeaks.calls, before.callerPeaks.calls);
  // downloads 5 beats 4: the day's label replaces the text and its zero only.
  EXPECT_EQ(u.block.callerPeaks.downloads.value, 5);
  EXPECT_EQ(u.block.callerPeaks.downloads.dateLabel,
            (record::DateLabel{'2', '2', '-', '1', '1', '-', '1', '2', '6', '\0', 0, 0}));
  EXPECT_EQ(u.block.callerPeaks.uploads, before.callerPeaks.uploads);
  EXPECT_EQ(u.block.callerPeaks.uploadBytes.value, 300);

  // A later, longer label over a shorter one leaves what was behind it.
  record::StatsBlock b2 = before;
  b2.callerPeaks.calls = record::PeakEntry{0, {'x', '\0', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}};
  Updated u2 = update(b2, session(record::SessionKind::Caller), at(2026, 12, 22, 9));
  EXPECT_EQ(u2.block.callerPeaks.calls.dateLabel,
            (record::DateLabel{'2', '2', '-', '1', '1', '-', '1', '2', '6', '\0', 'i', 'j'}));
}

TEST_F(StatsTest, NextDaysSmallerTotalIsStillThatDaysBest) {
  platform::MemoryFileSystem fs;
  updateStatsFile(fs, kPath, session(record::SessionKind::Caller, 5), at(2026, 12, 21), kNoWait);
  updateStatsFile(fs, kPath, session(record::SessionKind::Caller, 1), at(2026, 12, 22), kNoWait);
  record::StatsBlock b = blockOf(fs.contents(kPath));
  EXPECT_EQ(b.callerPeaks.downloads.value, 1);
  EXPECT_EQ(label(b.callerPeaks.downloads.dateLabel), "22-11-126");
  EXPECT_EQ(b.callersPreviousDay.downloads, 5);
}

TEST_F(StatsTest, TotalsWrapAtThirtyTwoBits) {
  record::StatsBlock before;
  before.header = record::StatsHeader{0, 0, 1000};
  before.callersToday.stamp = at(2026, 12, 22, 8);
  before.callersToday.downloadBytes = INT_MAX;
  record::SessionRecord s = session(record::SessionKind::Caller, 1);
  s.downloads = -1;  // a 16-bit count widened with its sign
  Updated u = update(before, s, at(2026, 12, 22, 9));
  EXPECT_EQ(u.block.callersToday.downloadBytes, INT_MIN + 999);
  EXPECT_EQ(u.block.callersToday.downloads, -1);
}

TEST_F(StatsTest, ShortFileIsFilledAsNew) {
  for (std::size_t size : {std::size_t{0}, std::size_t{100}, record::kBlockSize - 1}) {
    platform::MemoryFileSystem fs;
    fs.put(kPath, std::string(size, '\x7f'));
    record::SessionRecord s = session(record::SessionKind::Caller);
    updateStatsFile(fs, kPath, s, at(2026, 12, 22), kNoWait);
    EXPECT_EQ(fs.contents(kPath), std::string(reinterpret_cast<const char*>(newFileImage(s, at(2026, 12, 22)).data()),
                                              record::kNewFileSize))
        << size;
  }
}

// A header block of zeros is what a creation cut short by a power loss may
// leave: its reserved length, none of its data. No writer makes one, so it
// counts as new, as a file shorter than the block does.
TEST_F(StatsTest, FileWithABlankHeaderBlockIsCreatedAnew) {
  for (std::size_t size : {record::kBlockSize, record::kNewFileSize}) {
    platform::MemoryFileSystem fs;
    fs.put(kPath, std::string(size, '\0'));
    record::SessionRecord s = session(record::SessionKind::Caller);
    updateStatsFile(fs, kPath, s, at(2026, 12, 22), kNoWait);
    EXPECT_EQ(fs.contents(kPath), std::string(reinterpret_cast<const char*>(newFileImage(s, at(2026, 12, 22)).data()),
                                              record::kNewFileSize))
        << size;
  }
}

// On a disk without room for the whole file, the creation fails before it
// writes anything and leaves an empty file; once there is room, the next run
// creates the whole file with its session, counted once.
TEST_F(StatsTest, FullDiskAtCreationLeavesNoHalfFile) {
  platform::MemoryFileSystem fs;
  fs.setCapacity(128 * 1024);
  record::SessionRecord s = session(record::SessionKind::Caller);
  try {
    updateStatsFile(fs, kPath, s, at(2026, 12, 22), kNoWait);
    ADD_FAILURE() << "no error";
  } catch (const StatsError& e) {
    EXPECT_STREQ(e.what(), "callerlog.dat: reserve failed: No space left on device");
  }
  EXPECT_EQ(fs.contents(kPath), "");
  fs.setCapacity(std::nullopt);
  Entered entered = updateStatsFile(fs, kPath, s, at(2026, 12, 22, 13), kNoWait);
  EXPECT_FALSE(entered.alreadyRecorded);
  ASSERT_EQ(fs.contents(kPath).size(), record::kNewFileSize);
  EXPECT_EQ(blockOf(fs.contents(kPath)).callersToday.calls, 1);
}

// The same session again, byte for byte, is the newest of its node: it is
// not entered twice, and the file is not touched.
TEST_F(StatsTest, SessionAlreadyRecordedIsNotEnteredAgain) {
  platform::MemoryFileSystem fs;
  const record::SessionRecord first = session(record::SessionKind::Caller, 1, 1);
  const record::SessionRecord other = session(record::SessionKind::Caller, 1, 2);
  updateStatsFile(fs, kPath, first, at(2026, 12, 22, 8), kNoWait);
  updateStatsFile(fs, kPath, other, at(2026, 12, 22, 9), kNoWait);
  const std::string before = fs.contents(kPath);

  Entered again = updateStatsFile(fs, kPath, first, at(2026, 12, 22, 10), kNoWait);
  EXPECT_TRUE(again.alreadyRecorded);
  EXPECT_EQ(again.slot, 0) << "the node's newest, behind another node's session";
  EXPECT_EQ(fs.contents(kPath), before);

  // Only the newest of the node counts: an older one may come back.
  const record::SessionRecord second = session(record::SessionKind::Caller, 1, 1);
  updateStatsFile(fs, kPath, second, at(2026, 12, 22, 11), kNoWait);
  Entered older = updateStatsFile(fs, kPath, first, at(2026, 12, 22, 12), kNoWait);
  EXPECT_FALSE(older.alreadyRecorded);
  EXPECT_EQ(older.slot, 3);
}

// Sessions left in the spool go in first, in order, each with its own run's
// time; one that a run entered before it could remove the spool is not
// entered again.
TEST_F(StatsTest, SpooledSessionsGoInFirstAndOnce) {
  platform::MemoryFileSystem fs;
  const record::SessionRecord a = session(record::SessionKind::Caller, 1, 1);
  const record::SessionRecord b = session(record::SessionKind::IncomingMail, 2, 1);
  const record::SessionRecord c = session(record::SessionKind::Caller, 3, 1);
  updateStatsFile(fs, kPath, a, at(2026, 12, 22, 8), kNoWait);
  const std::string spool = spoolPath(kPath, 1);
  spoolSession(fs, spool, {a, at(2026, 12, 22, 8)});  // entered, but the spool stayed
  spoolSession(fs, spool, {b, at(2026, 12, 22, 9)});

  Entered entered = updateStatsFile(fs, kPath, c, at(2026, 12, 22, 10), kNoWait);
  EXPECT_EQ(entered.spooled, 2u);
  EXPECT_EQ(entered.slot, 2);
  EXPECT_FALSE(fs.exists(spool));
  const std::string file = fs.contents(kPath);
  EXPECT_EQ(blockOf(file).header, (record::StatsHeader{2, 0, 1000}));
  EXPECT_EQ(slotOf(file, 1), b);
  EXPECT_EQ(slotOf(file, 2), c);
  EXPECT_EQ(blockOf(file).mailToday.stamp, at(2026, 12, 22, 9)) << "the spooled run's time";
  EXPECT_EQ(blockOf(file).callersToday.calls, 2);
  // What the run entered itself, for those it tells: not the session
  // found in the ring already.
  ASSERT_EQ(entered.entries.size(), 2u);
  EXPECT_EQ(entered.entries[0].slot, 1);
  EXPECT_EQ(entered.entries[0].session, (SpooledSession{b, at(2026, 12, 22, 9)}));
  EXPECT_EQ(entered.entries[1].slot, 2);
  EXPECT_EQ(entered.entries[1].session, (SpooledSession{c, at(2026, 12, 22, 10)}));
  EXPECT_EQ(entered.block, blockOf(file));
}

// A spool that a power cut left without a whole entry (empty, torn, or
// with its last entry cut short) is removed by the next run as one that
// held sessions would be, and that run's session alone goes in.
TEST_F(StatsTest, SpoolWithoutAWholeEntryIsRemoved) {
  const record::SessionRecord a = session(record::SessionKind::Caller, 1, 1);
  const record::SessionRecord c = session(record::SessionKind::Caller, 3, 1);
  const std::string spool = spoolPath(kPath, 1);
  const std::string zeros(kSpoolEntrySize, '\0');
  for (const std::string& left : {std::string(), zeros, zeros.substr(0, 100), zeros + zeros.substr(0, 7)}) {
    SCOPED_TRACE(left.size());
    platform::MemoryFileSystem fs;
    updateStatsFile(fs, kPath, a, at(2026, 12, 22, 8), kNoWait);
    fs.put(spool, left);
    Entered entered = updateStatsFile(fs, kPath, c, at(2026, 12, 22, 10), kNoWait);
    EXPECT_EQ(entered.spooled, 0u);
    EXPECT_EQ(entered.slot, 1);
    EXPECT_FALSE(fs.exists(spool));
    EXPECT_EQ(blockOf(fs.contents(kPath)).callersToday.calls, 2);
  }
}

// The block and the ring as the update leaves them, for those who report
// them: a new file, one updated, one whose session was there already, a
// wrapped ring.
TEST_F(StatsTest, TellsTheBlockAndTheRingItLeft) {
  platform::MemoryFileSystem fs;
  const record::SessionRecord first = session(record::SessionKind::Caller, 1, 1);
  Entered created = updateStatsFile(fs, kPath, first, at(2026, 12, 22, 8), kNoWait, nullptr, true);
  EXPECT_EQ(created.block, blockOf(fs.contents(kPath)));
  ASSERT_TRUE(created.ring);
  EXPECT_EQ(created.ring->sessions, 1u);
  EXPECT_EQ(created.ring->newestOfNode, (std::map<std::int16_t, SessionRecord>{{1, first}}));
  ASSERT_EQ(created.entries.size(), 1u);

  EXPECT_FALSE(updateStatsFile(fs, kPath, session(record::SessionKind::Caller), at(2026, 12, 22, 9), kNoWait).ring)
      << "read only when asked for";
  const record::SessionRecord mail = session(record::SessionKind::MailRun, 0, 3);
  const record::SessionRecord newest = session(record::SessionKind::Caller, 2, 1);
  updateStatsFile(fs, kPath, mail, at(2026, 12, 22, 10), kNoWait);
  Entered updated = updateStatsFile(fs, kPath, newest, at(2026, 12, 22, 11), kNoWait, nullptr, true);
  EXPECT_EQ(updated.block, blockOf(fs.contents(kPath)));
  ASSERT_TRUE(updated.ring);
  EXPECT_EQ(updated.ring->sessions, 4u);
  EXPECT_EQ(updated.ring->newestOfNode, (std::map<std::int16_t, SessionRecord>{{1, newest}, {3, mail}}));

  Entered again = updateStatsFile(fs, kPath, newest, at(2026, 12, 22, 12), kNoWait, nullptr, true);
  EXPECT_TRUE(again.alreadyRecorded);
  EXPECT_TRUE(again.entries.empty());
  EXPECT_EQ(again.block, updated.block);
  EXPECT_EQ(again.ring->sessions, 4u);

  // A full ring of three slots, wrapped: the oldest sessions are let go.
  std::string small = fs.contents(kPath);
  record::StatsBlock block = blockOf(small);
  block.header = {2, 0, 2};
  const auto head = record::encode(block);
  small.replace(0, head.size(), reinterpret_cast<const char*>(head.data()), head.size());
  small.resize(record::slotOffset(3));
  fs.put(kPath, small);
  const record::SessionRecord node2 = session(record::SessionKind::Caller, 0, 2);
  Entered wrapped = updateStatsFile(fs, kPath, node2, at(2026, 12, 22, 13), kNoWait, nullptr, true);
  EXPECT_EQ(wrapped.slot, 0);
  EXPECT_EQ(wrapped.ring->sessions, 3u);
  EXPECT_EQ(wrapped.ring->newestOfNode,
            (std::map<std::int16_t, SessionRecord>{{1, slotOf(small, 1)}, {2, node2}, {3, mail}}));
}

TEST_F(StatsTest, RefusesWhatItCannotUpdateAndLeavesTheFileAlone) {
  struct Case {
    const char* what;
    record::StatsHeader header;
    std::time_t now;
    std::string message;
  } cases[] = {
      {"lastSlot below 0", {0, 0, -1}, at(2026, 12, 22),
       "callerlog.dat: damaged header (newestSlot 0, oldestSlot 0, lastSlot -1), left untouched"},
      {"newestSlot below 0 after advancing", {-2, 0, 1000}, at(2026, 12, 22),
       "callerlog.dat: damaged header (newestSlot -2, oldestSlot 0, lastSlot 1000), left untouched"},
      // A slot past a new file's length, and more than one slot past the end.
      {"slot beyond the end of the file", {2000000000, 0, 2147483647}, at(2026, 12, 22),
       "callerlog.dat: damaged header (newestSlot 2000000000, oldestSlot 0, lastSlot 2147483647): slot "
       "2000000001 lies beyond the end of the file, left untouched"},
      {"clock before 1970", {0, 0, 1000}, -1, "callerlog.dat: the clock is outside the years 1970 to 2106"},
      {"clock after 2106", {0, 0, 1000}, std::time_t{1} << 32,
       "callerlog.dat: the clock is outside the years 1970 to 2106"},
  };
  for (const auto& c : cases) {
    platform::MemoryFileSystem fs;
    record::StatsBlock block;
    block.header = c.header;
    record::StatsBlockBytes bytes = record::encode(block);
    std::string file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    file.resize(record::kNewFileSize, 'S');
    fs.put(kPath, file);
    try {
      updateStatsFile(fs, kPath, session(record::SessionKind::Caller), c.now, kNoWait);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const StatsError& e) {
      EXPECT_EQ(e.what(), c.message) << c.what;
    }
    EXPECT_EQ(fs.contents(kPath), file) << c.what;
  }
}

TEST_F(StatsTest, LatestClockStillWorks) {
  platform::MemoryFileSystem fs;
  std::uint32_t last = 0xffffffffu;  // 2106-02-07 06:28:15 UTC
  updateStatsFile(fs, kPath, session(record::SessionKind::Caller), last, kNoWait);
  record::StatsBlock b = blockOf(fs.contents(kPath));
  EXPECT_EQ(b.callersToday.stamp, last);
  EXPECT_EQ(label(b.callersToday.dateLabel), "07-01-206");
}

TEST_F(StatsTest, ReportsAFileHeldByAnotherRun) {
  platform::MemoryFileSystem fs;
  updateStatsFile(fs, kPath, session(record::SessionKind::Caller), at(2026, 12, 22), kNoWait);
  std::string before = fs.contents(kPath);
  fs.holdLock(kPath, true);
  try {
    updateStatsFile(fs, kPath, session(record::SessionKind::Caller), at(2026, 12, 22), kNoWait);
    ADD_FAILURE() << "no error";
  } catch (const StatsBusy& e) {
    EXPECT_STREQ(e.what(), "callerlog.dat: lock failed: still in use by another run");
  }
  EXPECT_EQ(fs.contents(kPath), before);
}

// Fails each file operation of an update in turn. The file must then hold
// its old bytes, or the old bytes with the new session in its slot (nothing
// points at it yet), or, once the header block was written, exactly what a
// successful update gives.
TEST_F(StatsTest, AFailedOperationLeavesTheOldStateOrTheNew) {
  platform::MemoryFileSystem reference;
  updateStatsFile(reference, kPath, session(record::SessionKind::Caller, 1, 1), at(2026, 12, 22, 8), kNoWait);
  const std::string old = reference.contents(kPath);
  record::SessionRecord s = session(record::SessionKind::IncomingMail, 2, 2);
  updateStatsFile(reference, kPath, s, at(2026, 12, 23, 8), kNoWait);
  const std::string updated = reference.contents(kPath);
  std::string oldWithSlot = old;
  oldWithSlot.replace(record::slotOffset(1), 132, updated.substr(record::slotOffset(1), 132));

  int failures = 0;
  for (int n = 1;; ++n) {
    platform::MemoryFileSystem fs;
    fs.put(kPath, old);
    fs.failOperation(n);
    bool threw = false;
    try {
      updateStatsFile(fs, kPath, s, at(2026, 12, 23, 8), kNoWait);
    } catch (const StatsError& e) {
      threw = true;
      EXPECT_EQ(std::string(e.what()).rfind("callerlog.dat: ", 0), 0u) << e.what();
    }
    if (!fs.failed()) {
      EXPECT_FALSE(threw);
      EXPECT_EQ(fs.contents(kPath), updated);
      break;
    }
    ++failures;
    if (fs.failedOperation() == "size") {
      // The spool's size: a spool that cannot be seen waits for a later run.
      EXPECT_FALSE(threw);
      EXPECT_EQ(fs.contents(kPath), updated);
      continue;
    }
    EXPECT_TRUE(threw) << "operation " << n << " failed unnoticed";
    const std::string now = fs.contents(kPath);
    EXPECT_TRUE(now == old || now == oldWithSlot || now == updated) << "operation " << n;
  }
  EXPECT_GE(failures, 8) << "open, lock, seek, seek, read, seek, write, sync, seek, write, sync";
}

}  // namespace
}  // namespace harvane::stats

namespace harvane::stats {
namespace {

// The night: node 1 spools a session at 23:59:50 while node 2
// holds the file; node 2 starts the new day at 00:00:05; node 1's next run
// enters the spooled session. It belongs to the day before, which the file
// holds as its previous day, and today stays today.
TEST_F(StatsTest, SessionSpooledBeforeMidnightCountsInThePreviousDay) {
  for (const auto& [what, day] : {std::pair{"within a month", 22}, std::pair{"at the year's end", 31}}) {
    SCOPED_TRACE(what);
    platform::MemoryFileSystem fs;
    for (int i = 0; i < 5; ++i) updateStatsFile(fs, kPath, session(SessionKind::Caller, 0, 2), at(2026, 12, day, 20, i), kNoWait);
    const std::uint32_t midnight = at(2026, 12, day, 0) + 86400;
    spoolSession(fs, spoolPath(kPath, 1), {session(SessionKind::Caller, 0, 1), midnight - 10});
    updateStatsFile(fs, kPath, session(SessionKind::Caller, 0, 2), midnight + 5, kNoWait);
    const Entered entered = updateStatsFile(fs, kPath, session(SessionKind::Caller, 0, 1), midnight + 600, kNoWait);
    EXPECT_EQ(entered.spooled, 1u);
    EXPECT_TRUE(entered.uncounted.empty());
    const record::StatsBlock b = blockOf(fs.contents(kPath));
    EXPECT_EQ(b.callersPreviousDay.calls, 6) << "the previous day's five and the spooled one";
    EXPECT_EQ(label(b.callersPreviousDay.dateLabel), record::dateLabelText(*brokenDown(midnight - 10)));
    EXPECT_EQ(b.callersToday.calls, 2) << "node 2's and node 1's sessions of the new day";
    EXPECT_EQ(label(b.callersToday.dateLabel), record::dateLabelText(*brokenDown(midnight)));
    EXPECT_EQ(b.callersToday.stamp, midnight + 600);
    EXPECT_EQ(b.callerPeaks.calls.value, 6) << "the previous day raised the best day";
  }
}

// Two nodes finish either side of midnight and the one whose clock read
// the new day takes the lock first: the other run's session is counted in
// the day its clock read, and neither day's totals move back, at a month's
// and a year's end too, where a later month or year once moved the day.
TEST_F(StatsTest, ARunWhoseClockReadTheDayBeforeDatesNothingBack) {
  for (const auto& [what, midnight] : {std::pair{"within a month", at(2026, 12, 25, 0)},
                                       std::pair{"at a month's end", at(2026, 12, 1, 0)},
                                       std::pair{"at the year's end", at(2027, 1, 1, 0)}}) {
    SCOPED_TRACE(what);
    platform::MemoryFileSystem fs;
    for (int i = 0; i < 5; ++i) {
      updateStatsFile(fs, kPath, session(SessionKind::Caller, 0, 2), midnight - 4 * 3600 + i, kNoWait);
    }
    updateStatsFile(fs, kPath, session(SessionKind::Caller, 0, 2), midnight + 1, kNoWait);
    const Entered entered = updateStatsFile(fs, kPath, session(SessionKind::Caller, 0, 1), midnight - 1, kNoWait);
    EXPECT_FALSE(entered.ownUncounted);
    record::StatsBlock b = blockOf(fs.contents(kPath));
    EXPECT_EQ(b.callersToday.calls, 1) << "the new day's one session";
    EXPECT_EQ(label(b.callersToday.dateLabel), record::dateLabelText(*brokenDown(midnight)));
    EXPECT_EQ(b.callersToday.stamp, midnight + 1);
    EXPECT_EQ(b.callersPreviousDay.calls, 6) << "the five of the day before and the late one";
    EXPECT_EQ(label(b.callersPreviousDay.dateLabel), record::dateLabelText(*brokenDown(midnight - 1)));
    // The next run of the new day finds its day as it left it.
    updateStatsFile(fs, kPath, session(SessionKind::Caller, 0, 3), midnight + 60, kNoWait);
    b = blockOf(fs.contents(kPath));
    EXPECT_EQ(b.callersToday.calls, 2);
    EXPECT_EQ(b.callersPreviousDay.calls, 6);
  }
}

// A session spooled by a clock that ran ahead counts as of the run that
// enters it: it does not start a day that the next runs would date back.
TEST_F(StatsTest, SessionSpooledAheadOfTheClockCountsAsOfTheRunThatEntersIt) {
  platform::MemoryFileSystem fs;
  updateStatsFile(fs, kPath, session(SessionKind::Caller, 0, 2), at(2026, 12, 21, 20), kNoWait);
  updateStatsFile(fs, kPath, session(SessionKind::Caller, 0, 2), at(2026, 12, 22, 8), kNoWait);
  spoolSession(fs, spoolPath(kPath, 1), {session(SessionKind::Caller, 0, 1), at(2026, 12, 24, 9)});
  const Entered entered = updateStatsFile(fs, kPath, session(SessionKind::Caller, 0, 1), at(2026, 12, 22, 10), kNoWait);
  EXPECT_EQ(entered.entries.at(0).session.stamp, at(2026, 12, 24, 9)) << "the history keeps its own stamp";
  const record::StatsBlock b = blockOf(fs.contents(kPath));
  EXPECT_EQ(b.callersToday.calls, 3);
  EXPECT_EQ(label(b.callersToday.dateLabel), "22-11-126");
  EXPECT_EQ(b.callersToday.stamp, at(2026, 12, 22, 10));
  EXPECT_EQ(b.callersPreviousDay.calls, 1);
  EXPECT_EQ(label(b.callersPreviousDay.dateLabel), "21-11-126");
}

// Where a session that waited is counted, against the days the file holds:
// today's day moves on only to a later day, never back.
TEST_F(StatsTest, LateSessionCountsInItsOwnDayIfTheFileHoldsIt) {
  struct Case {
    const char* what;
    std::uint32_t spooled;
    CountedIn counted;
    std::int32_t todayCalls, previousCalls;
    std::uint32_t todayStamp, previousStamp;
  } cases[] = {
      {"today, before today's last update", at(2026, 12, 22, 9), CountedIn::Today, 4, 7, at(2026, 12, 22, 10),
       at(2026, 12, 21, 18)},
      {"today, after it", at(2026, 12, 22, 11), CountedIn::Today, 4, 7, at(2026, 12, 22, 11), at(2026, 12, 21, 18)},
      {"the previous day, after its last update", at(2026, 12, 21, 23), CountedIn::PreviousDay, 3, 8,
       at(2026, 12, 22, 10), at(2026, 12, 21, 23)},
      {"the previous day, before it", at(2026, 12, 21, 8), CountedIn::PreviousDay, 3, 8, at(2026, 12, 22, 10),
       at(2026, 12, 21, 18)},
      {"older than the previous day", at(2026, 12, 20, 12), CountedIn::NoDay, 3, 7, at(2026, 12, 22, 10),
       at(2026, 12, 21, 18)},
      {"a later day moves the days on", at(2026, 12, 23, 1), CountedIn::Today, 1, 3, at(2026, 12, 23, 1),
       at(2026, 12, 22, 10)},
      // Compared as the ordinary day change compares, the earlier month
      // would have counted as a day passed.
      {"a later day of month in an earlier month", at(2026, 11, 25), CountedIn::NoDay, 3, 7, at(2026, 12, 22, 10),
       at(2026, 12, 21, 18)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    record::StatsBlock b;
    b.header = {4, 0, 1000};
    b.callersToday = {at(2026, 12, 22, 10), {}, 0, 0, 0, 0, 0, 3};
    record::storeLabel(b.callersToday.dateLabel, "22-11-126");
    b.callersPreviousDay = {at(2026, 12, 21, 18), {}, 0, 0, 0, 0, 0, 7};
    record::storeLabel(b.callersPreviousDay.dateLabel, "21-11-126");
    b.mailToday = b.callersToday;
    b.mailToday.calls = 1;
    const record::StatsBlock before = b;
    const LateEntry entry = enterLateSession(b, session(SessionKind::Caller), c.spooled);
    EXPECT_EQ(entry.slot, 5);
    EXPECT_EQ(entry.counted, c.counted);
    EXPECT_EQ(b.callersToday.calls, c.todayCalls);
    EXPECT_EQ(b.callersPreviousDay.calls, c.previousCalls);
    EXPECT_EQ(b.callersToday.stamp, c.todayStamp);
    EXPECT_EQ(b.callersPreviousDay.stamp, c.previousStamp);
    EXPECT_EQ(label(b.callersToday.dateLabel), record::dateLabelText(*brokenDown(c.todayStamp)));
    if (c.spooled < before.mailToday.stamp || brokenDown(c.spooled)->tm_mday == 22) {
      EXPECT_EQ(b.mailToday, before.mailToday) << "the other kind's day stays";
    }
  }
}

}  // namespace
}  // namespace harvane::stats
