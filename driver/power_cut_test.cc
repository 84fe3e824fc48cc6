// Whole runs cut off by a power loss at every moment: each state the disk
// may hold afterwards (platform/crash_disk.h) must show callerlog.dat as it
// was or as the run makes it, and the node's next run on that disk must go
// through, counting the cut run's session at most once — and at least once
// when that run had finished, and every session it or an earlier run left
// in the spool exactly once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>

#include "driver/run.h"
#include "platform/crash_disk.h"
#include "platform/memory_file.h"
#include "stats/spool.h"
#include "testsupport/board.h"
#include "testsupport/capture.h"
#include "testsupport/clock.h"
#include "testsupport/fixtures.h"
#include "testsupport/history.h"
#include "testsupport/records.h"
#include "testsupport/ring.h"
#include "testsupport/stats_file.h"

namespace harvane::driver {
namespace {

using platform::CrashState;
using platform::CrashStates;
using platform::DiskImage;
using platform::MemoryFileSystem;
using record::SessionRecord;
using testing::kSeparator;
using testing::records;

constexpr std::time_t kNow = 1797908854;  // Tue Dec 22 03:07:34 2026 UTC
const std::string kBoard = "/srv/bbs/" + testing::kBoardFile;
const std::string kLog = "/srv/bbs/CALLER1";
const std::string kStats = "callerlog.dat";
const std::string kSpool = stats::spoolPath(kStats, 1);
const std::string kHistory = "history.dat";

// A caller log holding one session of node 1.
std::string logOf(const char* login, const char* logoff) { return records({kSeparator, login, logoff, kSeparator}); }

const std::string kEarlierLog =
    logOf("12-22-26 (02:40) (1) EARLIER (2400) at: X", "12-22-26 (02:50) Off Normally");
const std::string kWaitingLogs[] = {
    logOf("12-22-26 (02:51) (1) BO BERG (9600) at: BERGEN", "12-22-26 (02:52) Off Normally"),
    logOf("12-22-26 (02:53) (1) DAG ERN (9600) at: MOSS", "12-22-26 (02:54) Off Normally"),
    logOf("12-22-26 (02:55) (1) EVA FOSS (9600) at: HALDEN", "12-22-26 (02:56) Off Normally"),
};
// The run cut off by the power loss, at kNow.
const std::string kCutLog =
    records({kSeparator, "12-22-26 (03:00) (1) ANNA LEE (9600) at: OSLO", "      Batch Dnld: 2 Bytes: 2.000 Avg. CPS: 1",
             "12-22-26 (03:05) Off Normally", kSeparator});
// The node's next session, entered after the power is back.
const std::string kNextLog = logOf("12-22-26 (03:10) (1) CY DAHL (9600) at: OSLO", "12-22-26 (03:15) Off Normally");

// A seeded sample where a run leaves more states than the suite can afford:
// every state whose writes are only kept or dropped, and this many others.
constexpr std::uint64_t kMostStates = 300;
constexpr std::uint64_t kDefaultSeed = 20261222;

std::uint64_t seed() {
  const char* s = std::getenv("HARVANE_POWER_CUT_SEED");
  return s ? std::strtoull(s, nullptr, 10) : kDefaultSeed;
}

int runAt(MemoryFileSystem& fs, std::time_t now) {
  testing::Capture out;
  return run(Environment{kBoard, "1"}, now, fs, out.file(), out.file(), Settings{kStats, std::chrono::milliseconds(0)});
}

int runOn(MemoryFileSystem& fs, const std::string& log, std::time_t now) {
  fs.put(kLog, log);
  return runAt(fs, now);
}

// The session record a run makes of a log.
SessionRecord sessionOf(const std::string& log) {
  MemoryFileSystem fs;
  fs.put(kBoard, testing::boardFile("/srv/bbs/CALLER", "\n"));
  EXPECT_EQ(runOn(fs, log, kNow), 0);
  return testing::shownSessions(fs.contents(kStats)).at(0);
}

std::int32_t calls(const std::string& file) {
  if (file.size() < record::kBlockSize) return 0;
  const record::StatsBlock b = testing::blockOf(file);
  return b.callersToday.calls + b.callersPreviousDay.calls;
}

// Does `now` show what `file` shows: the same block and the same sessions?
// A creation torn behind its first sector shows the new file in a shorter one.
bool showsAs(const std::string& now, const std::string& file) {
  return now.size() >= record::kBlockSize && now.compare(0, record::kBlockSize, file, 0, record::kBlockSize) == 0 &&
         testing::shownSessions(now) == testing::shownSessions(file);
}

// What a run starts from, and what it may leave.
struct Start {
  Start(std::string name, DiskImage disk, bool locked = false)
      : name(std::move(name)), disk(std::move(disk)), locked(locked) {}

  std::string name;
  DiskImage disk;
  bool locked;  // another run holds callerlog.dat throughout
  bool history = false;  // harvane.toml asks for one
  bool bulletin = false;  // and for a bulletin, replaced after the session
  std::string oldBulletin;
  // The states of callerlog.dat the run passes through, old to new: it may
  // leave any of them, or between two the states testing::oldOrNew allows.
  std::vector<std::string> committed;
  // Sessions of runs that exited 0 and wait in the spool.
  std::vector<SessionRecord> waiting;
  // The cut run cannot read the spool (an input/output error) and sets it
  // aside: its sessions are then in the spool or set aside, once.
  bool spoolUnreadable = false;
  std::vector<SessionRecord> setAside;
  int status = 0;  // the cut run's
};

const std::string kAside = kSpool + ".aside-" + std::to_string(kNow);

// The operation of the cut run on `disk` that reads the spool, counted as
// MemoryFileSystem::failOperation counts.
int spoolRead(const DiskImage& disk) {
  for (int n = 1; n < 200; ++n) {
    MemoryFileSystem fs(disk);
    fs.failOperation(n);
    runOn(fs, kCutLog, kNow);
    if (fs.failed() && fs.failedPath() == kSpool && fs.failedOperation() == "read") return n;
  }
  ADD_FAILURE() << "the run reads no spool";
  return 0;
}

MemoryFileSystem board(bool history = false) {
  MemoryFileSystem fs;
  fs.put(kBoard, testing::boardFile("/srv/bbs/CALLER", "\n"));
  if (history) fs.put("harvane.toml", "[history]\nfile = \"" + kHistory + "\"\n");
  return fs;
}

// callerlog.dat with the earlier session, and `waiting` of the waiting
// sessions spooled by runs that found it held; with a history of it.
MemoryFileSystem partlyFilled(std::size_t waiting, bool history = false) {
  MemoryFileSystem fs = board(history);
  EXPECT_EQ(runOn(fs, kEarlierLog, kNow - 1800), 0);
  fs.holdLock(kStats, true);
  for (std::size_t i = 0; i < waiting; ++i) EXPECT_EQ(runOn(fs, kWaitingLogs[i], kNow - 900 + 60 * i), 0);
  fs.holdLock(kStats, false);
  EXPECT_EQ(fs.contents(kSpool).size(), waiting * stats::kSpoolEntrySize);
  return fs;
}

// What the cut run leaves when the power stays on.
std::string finished(const Start& start) {
  MemoryFileSystem fs(start.disk);
  if (start.locked) fs.holdLock(kStats, true);
  if (start.spoolUnreadable) fs.failOperation(spoolRead(start.disk));
  EXPECT_EQ(runOn(fs, kCutLog, kNow), start.status);
  return fs.contents(kStats);
}

Start creation() {
  Start s("creation of callerlog.dat", board().image());
  s.committed = {"", finished(s)};
  return s;
}

Start update() {
  Start s("update of a partly filled ring", partlyFilled(0).image());
  s.committed = {s.disk.files.at(kStats), finished(s)};
  return s;
}

// Every slot holds a session; the newest is the earlier one, in the last.
Start fullRing() {
  MemoryFileSystem fs = partlyFilled(0);
  const std::string full = testing::fullRingOf(fs.contents(kStats));
  fs.put(kStats, full);
  Start s("update of a full ring", fs.image());
  s.committed = {full, finished(s)};
  return s;
}

// The run finds callerlog.dat held and appends its session to the spool,
// behind `waiting` sessions already there.
Start spooling(std::size_t waiting) {
  Start s("spooling behind " + std::to_string(waiting) + " waiting", partlyFilled(waiting).image(), true);
  s.committed = {s.disk.files.at(kStats)};
  for (std::size_t i = 0; i < waiting; ++i) s.waiting.push_back(sessionOf(kWaitingLogs[i]));
  return s;
}

// The run holds callerlog.dat and enters the spooled session first.
Start enteringTheSpool() {
  Start s("entering the spool", partlyFilled(1).image());
  MemoryFileSystem mid(s.disk);
  mid.remove(kSpool);
  EXPECT_EQ(runOn(mid, kWaitingLogs[0], kNow - 900), 0);
  s.committed = {s.disk.files.at(kStats), mid.contents(kStats), finished(s)};
  s.waiting = {sessionOf(kWaitingLogs[0])};
  return s;
}

// The spooled session is of the day before: another node started the new
// day while it waited. It goes into the previous day's totals.
Start enteringASpoolOfTheDayBefore() {
  const std::time_t midnight = kNow - kNow % 86400;
  MemoryFileSystem fs = board();
  EXPECT_EQ(runOn(fs, kEarlierLog, midnight - 1800), 0);
  fs.holdLock(kStats, true);
  EXPECT_EQ(runOn(fs, kWaitingLogs[0], midnight - 10), 0);
  fs.holdLock(kStats, false);
  fs.put("/srv/bbs/CALLER2", logOf("12-22-26 (00:00) (2) GRO HAUG (9600) at: TROMSO", "12-22-26 (00:00) Off Normally"));
  testing::Capture out;
  EXPECT_EQ(run(Environment{kBoard, "2"}, midnight + 5, fs, out.file(), out.file(),
                Settings{kStats, std::chrono::milliseconds(0)}),
            0);
  Start s("entering a spool of the day before", fs.image());
  // The spooled session alone: the run's own is the same, there already.
  MemoryFileSystem mid(s.disk);
  EXPECT_EQ(runOn(mid, kWaitingLogs[0], kNow), 0);
  s.committed = {s.disk.files.at(kStats), mid.contents(kStats), finished(s)};
  EXPECT_EQ(testing::blockOf(s.committed.back()).callersPreviousDay.calls, 2);
  s.waiting = {sessionOf(kWaitingLogs[0])};
  return s;
}

// The run holds callerlog.dat and cannot read the spool: it sets the spool
// aside and enters its own session.
Start settingAnUnreadableSpoolAside() {
  Start s("setting an unreadable spool aside", partlyFilled(1).image());
  s.spoolUnreadable = true;
  s.status = 4;
  s.committed = {s.disk.files.at(kStats), finished(s)};
  s.setAside = {sessionOf(kWaitingLogs[0])};
  return s;
}

// The history's starts: new, in step with the ring, behind it by one
// session (a run that failed before its append), after a full ring.
Start historyCreation() {
  Start s("creation of the history", partlyFilled(0).image());
  s.disk.files["harvane.toml"] = board(true).contents("harvane.toml");
  s.history = true;
  s.committed = {s.disk.files.at(kStats), finished(s)};
  return s;
}

// Three entries before it: the append crosses the history's first sector
// boundary, at 512, and may be torn there.
Start historyInStep() {
  MemoryFileSystem fs = partlyFilled(0, true);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(runOn(fs, kWaitingLogs[i], kNow - 900 + 60 * i), 0);
  EXPECT_EQ(fs.contents(kHistory).size(), 16 + 3 * record::kHistoryEntrySize);
  Start s("append to a history in step", fs.image());
  s.history = true;
  s.committed = {s.disk.files.at(kStats), finished(s)};
  return s;
}

Start historyBehind() {
  MemoryFileSystem fs = partlyFilled(0, true);
  const std::string kept = fs.contents(kHistory);
  EXPECT_EQ(runOn(fs, kWaitingLogs[0], kNow - 900), 0);
  fs.put(kHistory, kept);
  Start s("a history behind the ring", fs.image());
  s.history = true;
  s.committed = {s.disk.files.at(kStats), finished(s)};
  return s;
}

Start historyAfterAFullRing() {
  MemoryFileSystem fs = partlyFilled(0, true);
  fs.put(kStats, testing::fullRingOf(fs.contents(kStats)));
  Start s("a history and a full ring", fs.image());
  s.history = true;
  s.committed = {s.disk.files.at(kStats), finished(s)};
  return s;
}

// A bulletin of the last callers, made by every run from a template.
const std::string kBulletin = "LASTCALL.ANS";
const std::string kBulletinToml = "[bulletin.last-callers]\ntemplate = \"last.ans\"\noutput = \"" + kBulletin + "\"\n";

Start bulletinReplaced() {
  MemoryFileSystem fs = partlyFilled(0);
  fs.put("harvane.toml", kBulletinToml);
  // Long enough that its replacement crosses sectors and may be torn.
  fs.put("last.ans", std::string(700, '=') + "\r\n{{#lastCallers}}{{userName}}\r\n{{/lastCallers}}");
  EXPECT_EQ(runOn(fs, kWaitingLogs[0], kNow - 900), 0);
  Start s("a bulletin replaced", fs.image());
  s.bulletin = true;
  s.oldBulletin = fs.contents(kBulletin);
  EXPECT_GT(s.oldBulletin.size(), 700u);
  s.committed = {s.disk.files.at(kStats), finished(s)};
  return s;
}

bool leftAsCommitted(const std::vector<std::string>& committed, const std::string& now) {
  if (committed.size() == 1) return now == committed[0];
  for (std::size_t i = 0; i + 1 < committed.size(); ++i) {
    if (testing::oldOrNew(committed[i], committed[i + 1], now) || showsAs(now, committed[i + 1])) return true;
  }
  return false;
}

// The states to check: all of them, or those without tears and a sample.
std::vector<CrashState> statesOf(const platform::Recording& recording, std::uint64_t seed, std::string& how) {
  const CrashStates all(recording);
  std::vector<CrashState> out;
  if (all.count() <= kMostStates) {
    for (std::uint64_t n = 0; n < all.count(); ++n) out.push_back(all.at(n));
    how = "all " + std::to_string(all.count()) + " states";
    return out;
  }
  const CrashStates untorn(recording, CrashStates::Tears::No);
  for (std::uint64_t n = 0; n < untorn.count(); ++n) out.push_back(untorn.at(n));
  std::mt19937_64 random(seed);
  for (std::uint64_t i = 0; i < kMostStates; ++i) out.push_back(all.at(random() % all.count()));
  how = "the " + std::to_string(untorn.count()) + " states without a torn write and " + std::to_string(kMostStates) +
        " of all " + std::to_string(all.count()) + ", sampled with seed " + std::to_string(seed) +
        " (HARVANE_POWER_CUT_SEED chooses another)";
  return out;
}

std::size_t times(const std::vector<SessionRecord>& shown, const SessionRecord& r) {
  return static_cast<std::size_t>(std::count(shown.begin(), shown.end(), r));
}

void cutEverywhere(const Start& start) {
  SCOPED_TRACE(start.name);
  MemoryFileSystem fs(start.disk);
  fs.put(kLog, kCutLog);
  if (start.locked) fs.holdLock(kStats, true);
  const int failing = start.spoolUnreadable ? spoolRead(start.disk) : 0;
  fs.startRecording();
  fs.failOperation(failing);
  ASSERT_EQ(runAt(fs, kNow), start.status);
  ASSERT_EQ(fs.contents(kStats), start.committed.back());
  const std::string newBulletin = fs.contents(kBulletin);
  if (start.bulletin) {
    ASSERT_NE(newBulletin, start.oldBulletin);
  }

  const std::string& old = start.committed.front();
  const SessionRecord cut = sessionOf(kCutLog);
  const SessionRecord next = sessionOf(kNextLog);
  const auto before = testing::shownSessions(old);
  std::string how;
  const std::vector<CrashState> states = statesOf(fs.recording(), seed(), how);
  SCOPED_TRACE(how);
  if (how.find("seed") != std::string::npos) std::printf("%s: %s\n", start.name.c_str(), how.c_str());
  for (const CrashState& state : states) {
    SCOPED_TRACE(state.description);
    MemoryFileSystem disk(state.disk);
    const std::string left = disk.contents(kStats);
    EXPECT_TRUE(leftAsCommitted(start.committed, left)) << "callerlog.dat neither as it was nor as the run makes it";
    if (state.complete) {
      EXPECT_TRUE(left == start.committed.back() || showsAs(left, start.committed.back()))
          << "a run that finished lost its part of callerlog.dat";
      if (!start.locked) {
        EXPECT_FALSE(disk.exists(kSpool)) << "a run that finished left its removal of the spool undone";
      }
    }

    if (start.bulletin) {
      const std::string shown = disk.contents(kBulletin);
      EXPECT_TRUE(shown == start.oldBulletin || shown == newBulletin) << "a bulletin that is neither, whole";
      if (state.complete) {
        EXPECT_EQ(shown, newBulletin) << "a run that finished lost its bulletin";
      }
    }

    ASSERT_EQ(runOn(disk, kNextLog, kNow + 600), 0);
    EXPECT_TRUE(stats::readSpool(disk, kSpool).empty()) << "a session left waiting";
    EXPECT_FALSE(disk.exists(kSpool)) << "a spool left behind";
    const std::string after = disk.contents(kStats);
    const auto shown = testing::shownSessions(after);
    for (const SessionRecord& w : start.waiting) EXPECT_EQ(times(shown, w), 1u) << "a waiting session";
    const std::vector<stats::SpooledSession> aside = stats::readSpool(disk, kAside);
    for (const SessionRecord& w : start.setAside) {
      const auto kept = std::count_if(aside.begin(), aside.end(), [&](const auto& a) { return a.record == w; });
      EXPECT_EQ(times(shown, w) + static_cast<std::size_t>(kept), 1u) << "a session of the spool, entered or set aside";
    }
    EXPECT_LE(times(shown, cut), 1u) << "the cut run's session";
    if (state.complete) {
      EXPECT_EQ(times(shown, cut), 1u) << "the session of a run that exited 0";
    }
    EXPECT_EQ(times(shown, next), 1u) << "the next run's session";
    std::size_t entered = times(shown, cut) + times(shown, next);
    for (const SessionRecord& w : start.waiting) entered += times(shown, w);
    for (const SessionRecord& w : start.setAside) entered += times(shown, w);
    for (const SessionRecord& r : shown) {
      const bool known =
          times(before, r) + times({cut, next}, r) + times(start.waiting, r) + times(start.setAside, r) > 0;
      EXPECT_TRUE(known) << "a session no run made: node " << r.node << ", kind " << r.kind << ", logStart "
                         << r.logStart;
    }
    EXPECT_EQ(calls(after), calls(old) + static_cast<std::int32_t>(entered)) << "the totals count what the ring shows";
    if (start.history) {
      std::vector<record::HistoryEntry> kept;
      ASSERT_NO_THROW(kept = testing::historyEntries(MemoryFileSystem(state.disk).contents(kHistory)))
          << "the history is no longer one";
      std::set<std::string> once;
      for (const auto& e : kept) EXPECT_TRUE(once.insert(testing::bytesOf(e.session)).second) << "a session twice";
      EXPECT_TRUE(testing::historyKeepsUpWithRing(disk.contents(kHistory), after));
      for (const auto& e : testing::historyEntries(disk.contents(kHistory))) {
        const record::SessionRecord& r = e.session;
        EXPECT_TRUE(times(before, r) + times({cut, next}, r) + times(start.waiting, r) > 0)
            << "a history entry that no run made: node " << r.node << ", kind " << r.kind << ", logStart "
            << r.logStart;
      }
    }
  }
}

class PowerCut : public ::testing::Test {
 protected:
  void SetUp() override { testing::setTimeZone("UTC0"); }
};

TEST_F(PowerCut, CreationLeavesNoFileOrTheNewOne) { cutEverywhere(creation()); }

TEST_F(PowerCut, UpdateLeavesTheOldStateOrTheNewOne) { cutEverywhere(update()); }

TEST_F(PowerCut, UpdateOfAFullRingLeavesTheOldStateLessItsOldestOrTheNewOne) { cutEverywhere(fullRing()); }

TEST_F(PowerCut, SpooledSessionIsEnteredOnceByTheNextRun) { cutEverywhere(spooling(0)); }

// The fourth entry of a spool crosses its first sector boundary, at 512.
// Torn there with only the part behind the boundary kept, the spool holds an
// entry of the right length whose front is zeros: its check must keep the
// next run from entering it as a session that no run made.
TEST_F(PowerCut, SpoolAppendTornAtASectorBoundaryIsNoSession) { cutEverywhere(spooling(3)); }

TEST_F(PowerCut, RunEnteringTheSpoolLeavesEachSessionCountedOnce) {
  for (const Start& start : {enteringTheSpool(), enteringASpoolOfTheDayBefore()}) cutEverywhere(start);
}

// A spool set aside is renamed whole or not at all: each of its sessions is
// entered by the next run or kept in the file set aside, once.
TEST_F(PowerCut, SpoolSetAsideKeepsEachOfItsSessionsOnce) { cutEverywhere(settingAnUnreadableSpoolAside()); }

// A caller shown the bulletin after the power is back sees the old one or
// the new one, whole.
TEST_F(PowerCut, BulletinIsTheOldOrTheNewOneWhole) { cutEverywhere(bulletinReplaced()); }

// The history is appended after callerlog.dat is committed: whatever a cut
// leaves of it, the next run brings it back in step with the ring.
TEST_F(PowerCut, HistoryHoldsNoSessionTwiceAndTheNextRunBringsItInStep) {
  for (const Start& start : {historyCreation(), historyInStep(), historyBehind(), historyAfterAFullRing()}) {
    cutEverywhere(start);
  }
}

// The creation of a history is one write of its header and first entry,
// inside one sector: a power cut may land the file and its length and not
// the sector, leaving a length of zeros. That is a creation cut short, as
// callerlog.dat's zeros are: the next run starts the history anew.
TEST_F(PowerCut, AHistoryCreatedAsZerosStartsAnew) {
  const Start start = historyCreation();
  MemoryFileSystem fs(start.disk);
  fs.put(kLog, kCutLog);
  fs.startRecording();
  ASSERT_EQ(runAt(fs, kNow), 0);
  const CrashStates states(fs.recording());
  std::uint64_t zeros = 0;
  for (std::uint64_t n = 0; n < states.count(); ++n) {
    const CrashState state = states.at(n);
    const auto history = state.disk.files.find(kHistory);
    if (history == state.disk.files.end() || history->second.empty() ||
        history->second.find_first_not_of('\0') != std::string::npos) {
      continue;
    }
    SCOPED_TRACE(state.description);
    ++zeros;
    MemoryFileSystem disk(state.disk);
    ASSERT_EQ(runOn(disk, kNextLog, kNow + 600), 0);
    EXPECT_TRUE(testing::historyKeepsUpWithRing(disk.contents(kHistory), disk.contents(kStats)));
  }
  EXPECT_GT(zeros, 0u) << "no state leaves the history as zeros";
}

}  // namespace
}  // namespace harvane::driver
