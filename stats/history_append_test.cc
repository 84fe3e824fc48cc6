#include "stats/history_append.h"

#include <gtest/gtest.h>

#include "platform/memory_file.h"
#include "stats/update.h"
#include "testsupport/clock.h"
#include "testsupport/history.h"
#include "testsupport/records.h"
#include "testsupport/stats_file.h"

namespace harvane::stats {
namespace {

using record::HistoryEntry;
using record::SessionRecord;

const std::string kStats = "callerlog.dat";
const std::string kHistory = "history.dat";
constexpr std::chrono::milliseconds kNoWait{0};
constexpr std::uint32_t kNow = 1797908854;  // Tue Dec 22 03:07:34 2026 UTC

SessionRecord session(std::int16_t node, std::int32_t logStart) {
  return testing::sessionRecord({{"node", node}, {"kind", 1}, {"logStart", logStart}, {"userName", "ANNA LEE"}});
}

// The board's zone is an hour east of UTC, as the driver would say.
const HistoryTarget kTarget{kHistory, [](std::uint32_t) { return 3600; }};

class HistoryAppendTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::setTimeZone("UTC0"); }

  Entered enter(const SessionRecord& s, std::uint32_t now = kNow) {
    return updateStatsFile(fs, kStats, s, now, kNoWait, &kTarget);
  }
  std::vector<SessionRecord> sessions() {
    std::vector<SessionRecord> out;
    for (const HistoryEntry& e : testing::historyEntries(fs.contents(kHistory))) out.push_back(e.session);
    return out;
  }

  platform::MemoryFileSystem fs;
};

TEST_F(HistoryAppendTest, KeepsEachSessionWithItsRunsTimeAndZone) {
  const Entered first = enter(session(1, 0), kNow);
  ASSERT_TRUE(first.history);
  EXPECT_EQ(first.history->entries, 1u);
  EXPECT_FALSE(first.history->problem);
  enter(session(2, 0), kNow + 60);
  const auto entries = testing::historyEntries(fs.contents(kHistory));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (HistoryEntry{{kNow, 3600}, session(1, 0)}));
  EXPECT_EQ(entries[1], (HistoryEntry{{kNow + 60, 3600}, session(2, 0)}));
  EXPECT_EQ(fs.contents(kHistory).size(), 16u + 2 * record::kHistoryEntrySize);
}

// A run repeated after its append failed finds its session recorded, and
// still brings the history up to the ring: that is how a host's retry
// after status 4 repairs it.
TEST_F(HistoryAppendTest, ASessionRecordedAlreadyStillLetsTheHistoryCatchUp) {
  enter(session(1, 0));
  // Two runs that recorded their sessions without a history.
  updateStatsFile(fs, kStats, session(2, 0), kNow + 1, kNoWait);
  updateStatsFile(fs, kStats, session(3, 0), kNow + 2, kNoWait);
  const Entered again = enter(session(3, 0), kNow + 5);
  EXPECT_TRUE(again.alreadyRecorded);
  ASSERT_TRUE(again.history);
  EXPECT_EQ(again.history->entries, 2u);
  EXPECT_EQ(sessions(), (std::vector<SessionRecord>{session(1, 0), session(2, 0), session(3, 0)}));
  // Sessions the history missed take the time of the run that appends them.
  EXPECT_EQ(testing::historyEntries(fs.contents(kHistory))[1].stamp.recordedAt, kNow + 5);
  // And once in step, a repeated run appends nothing.
  EXPECT_EQ(enter(session(3, 0), kNow + 9).history->entries, 0u);
  EXPECT_EQ(sessions().size(), 3u);
}

TEST_F(HistoryAppendTest, SpooledSessionsKeepTheirOwnRunsTimes) {
  enter(session(1, 0));
  spoolSession(fs, spoolPath(kStats, 1), {session(1, 64), kNow + 10});
  spoolSession(fs, spoolPath(kStats, 1), {session(1, 128), kNow + 20});
  const Entered e = enter(session(1, 192), kNow + 30);
  EXPECT_EQ(e.spooled, 2u);
  const auto entries = testing::historyEntries(fs.contents(kHistory));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1], (HistoryEntry{{kNow + 10, 3600}, session(1, 64)}));
  EXPECT_EQ(entries[2], (HistoryEntry{{kNow + 20, 3600}, session(1, 128)}));
  EXPECT_EQ(entries[3], (HistoryEntry{{kNow + 30, 3600}, session(1, 192)}));
}

// What a writer may find at the history's end, and what it makes of it: it
// cuts what a torn append explains, and nothing more.
TEST_F(HistoryAppendTest, StartsAnewOrWritesOverATornTail) {
  const std::string header = testing::historyFileOf({});
  const std::string one = testing::historyFileOf({{{kNow, 0}, session(1, 0)}});
  struct Case {
    const char* what;
    std::string before;
    bool fresh;  // no whole entry: the history starts with the run's session
  } cases[] = {
      {"an emptied history", "", true},
      {"a creation cut short in its header", header.substr(0, 9), true},
      {"a header alone", header, true},
      // A power cut landed the creation's length and not its sector.
      {"a header's length of zeros", std::string(16, '\0'), true},
      {"a header and an entry's length of zeros", std::string(16 + record::kHistoryEntrySize, '\0'), true},
      {"a header and a torn first entry", header + std::string(70, 'x'), true},
      {"a torn last entry", one + std::string(139, 'x'), false},
      // A power cut tore the last append: its length landed, its front did not.
      {"a last entry of full length failing its check", one + std::string(record::kHistoryEntrySize, '\0'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs = platform::MemoryFileSystem();
    enter(session(1, 0));
    fs.put(kHistory, c.before);
    const Entered e = enter(session(2, 0));
    ASSERT_TRUE(e.history);
    EXPECT_FALSE(e.history->problem);
    EXPECT_FALSE(e.history->lostPlace);
    const std::vector<SessionRecord> want = c.fresh ? std::vector<SessionRecord>{session(2, 0)}
                                                    : std::vector<SessionRecord>{session(1, 0), session(2, 0)};
    EXPECT_EQ(sessions(), want);
    EXPECT_EQ(fs.contents(kHistory).size(), 16 + want.size() * record::kHistoryEntrySize) << "no torn bytes left";
  }
}

// Behind the last whole entry lies more than a torn append leaves: the file
// is left as it is, the session stays recorded, and the run says where.
TEST_F(HistoryAppendTest, DamageNoTornAppendExplainsIsLeftUntouched) {
  std::vector<HistoryEntry> five;
  for (std::int32_t i = 0; i < 5; ++i) five.push_back({{kNow, 0}, session(1, i * 64)});
  const std::string whole = testing::historyFileOf(five);
  const std::size_t second = 16 + record::kHistoryEntrySize;
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t damagedAt;
  } cases[] = {
      // What `cat old new > history` or a bad copy leaves: every entry
      // behind the stray bytes is shifted off its place.
      {"stray bytes in the middle", std::string(whole).insert(16 + 2 * record::kHistoryEntrySize, 16, 's'),
       16 + 2 * record::kHistoryEntrySize},
      {"two entries' length failing", whole.substr(0, second) + std::string(2 * record::kHistoryEntrySize, '\0'),
       second},
      {"an entry's length failing and more", whole.substr(0, second) + std::string(record::kHistoryEntrySize + 5, 'x'),
       second},
      {"no whole entry behind the header", whole.substr(0, 16) + std::string(2 * record::kHistoryEntrySize, 'x'), 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs = platform::MemoryFileSystem();
    enter(session(1, 4 * 64));
    fs.put(kHistory, c.bytes);
    const std::string statsBefore = fs.contents(kStats);
    const Entered e = enter(session(2, 0));
    EXPECT_NE(fs.contents(kStats), statsBefore) << "the session is recorded all the same";
    ASSERT_TRUE(e.history);
    EXPECT_EQ(e.history->problem, kHistory + ": damaged at byte " + std::to_string(c.damagedAt) + ", left untouched");
    EXPECT_EQ(fs.contents(kHistory), c.bytes);
  }
}

TEST_F(HistoryAppendTest, AHistoryThatLostItsPlaceGetsOnlyTheRunsSession) {
  enter(session(1, 0));
  fs.put(kHistory, testing::historyFileOf({{{kNow, 0}, session(9, 9)}}));
  const Entered e = enter(session(2, 0));
  ASSERT_TRUE(e.history);
  EXPECT_TRUE(e.history->lostPlace);
  EXPECT_EQ(sessions(), (std::vector<SessionRecord>{session(9, 9), session(2, 0)}));
}

TEST_F(HistoryAppendTest, AFileThatIsNotOursIsNeverWritten) {
  enter(session(1, 0));
  for (const std::string& foreign : {std::string("PK\x03\x04 a zip file"), std::string("Harw"),
                                     testing::historyFileOf({}).replace(8, 1, "\x02")}) {
    fs.put(kHistory, foreign);
    const std::string statsBefore = fs.contents(kStats);
    const Entered e = enter(session(2, static_cast<std::int32_t>(foreign.size())));
    ASSERT_TRUE(e.history);
    ASSERT_TRUE(e.history->problem);
    EXPECT_EQ(e.history->problem->rfind(kHistory + ": ", 0), 0u) << *e.history->problem;
    EXPECT_EQ(fs.contents(kHistory), foreign);
    EXPECT_FALSE(e.alreadyRecorded) << "the session is recorded all the same";
    EXPECT_NE(fs.contents(kStats), statsBefore);
  }
}

}  // namespace
}  // namespace harvane::stats
