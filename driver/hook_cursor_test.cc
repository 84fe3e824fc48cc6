// The hook's cursor: which of the node's sessions a run hands the hook,
// over an in-memory callerlog.dat, with a hook that only notes what it is
// given; and each operation of the hand-over failing in turn.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "driver/after_session.h"
#include "platform/memory_file.h"
#include "record/session_record.h"
#include "testsupport/hook_cursor.h"
#include "testsupport/records.h"

namespace harvane::driver {
namespace {

using namespace std::chrono_literals;
using testing::cursorNaming;

constexpr std::time_t kNow = 1797908854;  // Tue Dec 22 03:07:34 2026 UTC
const std::string kStats = "callerlog.dat";
const std::string kCursor = "callerlog.dat.node1.hook";

record::SessionRecord sessionOf(std::int16_t node, std::int32_t logStart) {
  return testing::sessionRecord({{"node", node}, {"kind", 1}, {"logStart", logStart}});
}

// A board's callerlog.dat in memory and node 1's hook, which notes the
// logStart of each session it is given and fails while `failing` says so.
struct Board {
  platform::MemoryFileSystem fs;
  std::vector<std::int64_t> told;
  std::function<bool(std::int64_t)> failing = [](std::int64_t) { return false; };
  std::vector<std::string> lines;

  stats::Entered record(std::int16_t node, std::int32_t logStart) {
    return stats::updateStatsFile(fs, kStats, sessionOf(node, logStart), kNow, 0ms);
  }
  bool hook(const stats::Entered& entered) {
    Extensions extensions;
    extensions.hook = HookSettings{{"tell"}, 10};
    auto child = [&](const std::vector<std::string>&, std::string_view input, std::chrono::steady_clock::time_point) {
      const std::int64_t start = nlohmann::json::parse(input)["logStart"];
      if (failing(start)) return platform::ChildEnd{platform::ChildEnd::How::Exited, 3, {}};
      told.push_back(start);
      return platform::ChildEnd{platform::ChildEnd::How::Exited, 0, {}};
    };
    return afterSession(extensions, HookSource{fs, kStats, 1, 0ms}, entered,
                        [&](const std::string& line) { lines.push_back(line); }, child);
  }
  // What the hook is told by a run that records the session as its own.
  std::vector<std::int64_t> run(std::int32_t logStart) {
    told.clear();
    lines.clear();
    hook(record(1, logStart));
    return told;
  }
};

using Told = std::vector<std::int64_t>;

// A run that was killed after the recording, a hook that failed, a session
// of another node, a repeated run: the node's next run hands over what the
// hook has not taken, in order, and nothing it took.
TEST(HookCursor, TheNodesNextRunHandsOverWhatTheHookHasNotTaken) {
  Board b;
  EXPECT_EQ(b.run(100), Told{100});
  EXPECT_EQ(b.fs.contents(kCursor), cursorNaming(sessionOf(1, 100)));
  b.record(1, 200);  // its run was killed before its hook
  b.record(2, 250);  // another node's
  EXPECT_EQ(b.run(300), (Told{200, 300}));
  EXPECT_TRUE(b.lines.empty());
  // The same caller log again: recorded already, taken already.
  EXPECT_EQ(b.run(300), Told{});

  // The hook fails for 400: the later session waits behind it.
  b.failing = [](std::int64_t start) { return start == 400; };
  EXPECT_EQ(b.run(400), Told{});
  EXPECT_EQ(b.lines, std::vector<std::string>{"harvane: hook tell for the session in slot 4 exited with status 3"});
  EXPECT_EQ(b.run(500), Told{});
  EXPECT_EQ(b.lines, (std::vector<std::string>{
                         "harvane: hook tell for the session in slot 4 exited with status 3",
                         "harvane: hook tell was not run for the session after slot 4: it waits for the node's next run"}));
  b.failing = [](std::int64_t) { return false; };
  EXPECT_EQ(b.run(500), (Told{400, 500}));
  EXPECT_EQ(b.fs.contents(kCursor), cursorNaming(sessionOf(1, 500)));
}

// A node without a cursor (a board's first [hook]) hands over only the
// run's own sessions, or the one the run found recorded already (its
// earlier run killed before it wrote the cursor): never the past.
TEST(HookCursor, TheFirstHookStartsWithTheRunsOwnSession) {
  Board b;
  for (std::int32_t start : {100, 200, 300}) b.record(1, start);
  EXPECT_EQ(b.run(400), Told{400});
  EXPECT_TRUE(b.lines.empty());

  Board again;
  for (std::int32_t start : {100, 200, 300}) again.record(1, start);
  EXPECT_EQ(again.run(300), Told{300});
  EXPECT_EQ(again.run(300), Told{});
}

// A cursor that is no cursor is named, and the hook starts anew with the
// run's own session; one whose session the ring let go is named, and the
// node's sessions that the ring holds are handed over.
TEST(HookCursor, ADamagedOrLostCursorIsNamedAndFloodsNothing) {
  const std::string anew = "harvane: " + kCursor + ": not a hook cursor of this version; the hook starts anew with this "
                           "run's sessions";
  const std::string good = cursorNaming(sessionOf(1, 100));
  struct Case {
    const char* what;
    std::string cursor;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"another heading", "harvane hook cursor 2\n" + good.substr(22)},
      {"cut short", good.substr(0, good.size() - 2) + "\n"},
      {"not hexadecimal", good.substr(0, 30) + "zz" + good.substr(32)},
      {"upper case", good.substr(0, 22) + "AB" + good.substr(24)},
      {"no line end", good.substr(0, good.size() - 1)},
      {"too long", std::string(5000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    for (std::int32_t start : {100, 200}) b.record(1, start);
    b.fs.put(kCursor, c.cursor);
    b.told.clear();
    EXPECT_FALSE(b.hook(b.record(1, 300)));
    EXPECT_EQ(b.told, Told{300});
    EXPECT_EQ(b.lines, std::vector<std::string>{anew});
    EXPECT_EQ(b.fs.contents(kCursor), cursorNaming(sessionOf(1, 300)));
  }

  Board lost;
  for (std::int32_t start : {200, 300}) lost.record(1, start);
  lost.record(2, 350);
  lost.fs.put(kCursor, good);  // 100, which the ring does not hold
  lost.told.clear();
  EXPECT_FALSE(lost.hook(lost.record(1, 400)));
  EXPECT_EQ(lost.told, (Told{200, 300, 400}));
  EXPECT_EQ(lost.lines, std::vector<std::string>{"harvane: " + kCursor + ": the session the hook took last is no longer in " +
                                                 kStats + "; sessions of the node recorded in between may not have "
                                                 "reached it"});
  EXPECT_EQ(lost.run(400), Told{});
  EXPECT_EQ(lost.lines,
            std::vector<std::string>{"harvane: the hook was not run: it was handed the session in slot 3 when it was recorded"});
}

// Each operation of a hand-over fails in turn: the run says so, and the
// next one hands over every session the hook has not taken, and none
// that the cursor shows taken. With a cursor that has taken 100 (200's run
// was killed), and without one (the board's first [hook]: only 300, the
// run's own, is to be told).
TEST(HookCursor, EachFailedOperationLeavesNoSessionUntoldAndNoneToldTwice) {
  struct Start {
    const char* what;
    bool cursor;
    Told later;  // what the hook is to be told, in order
    // What the cursor may name while it has taken none of `later`.
    std::vector<std::string> takenNone;
  };
  const std::vector<Start> starts = {
      {"a cursor", true, {200, 300}, {cursorNaming(sessionOf(1, 100))}},
      {"no cursor", false, {300}, {"", cursorNaming(sessionOf(1, 200))}},
  };
  for (const Start& s : starts) {
    SCOPED_TRACE(s.what);
    Board clean;
    if (s.cursor) {
      clean.run(100);
    } else {
      clean.record(1, 100);
    }
    clean.record(1, 200);
    const stats::Entered ours = clean.record(1, 300);
    const platform::MemoryFileSystem recorded = clean.fs;
    const int start = clean.fs.operations();
    clean.told.clear();
    ASSERT_TRUE(clean.hook(ours));
    ASSERT_EQ(clean.told, s.later);
    const int total = clean.fs.operations() - start;
    ASSERT_GT(total, 10);

    for (int n = 1; n <= total; ++n) {
      Board b;
      b.fs = recorded;
      b.fs.failOperation(n);
      const bool went = b.hook(ours);
      SCOPED_TRACE("operation " + std::to_string(n) + ": " + b.fs.failedOperation() + " " + b.fs.failedPath());
      ASSERT_TRUE(b.fs.failed());
      b.fs.failOperation(0);
      const Told first = b.told;
      const std::string cursor = b.fs.exists(kCursor) ? b.fs.contents(kCursor) : "";
      // Taken as far as the cursor shows.
      std::size_t taken = 0;
      while (taken < s.later.size() && cursor != cursorNaming(sessionOf(1, static_cast<std::int32_t>(s.later[taken])))) {
        ++taken;
      }
      taken = taken == s.later.size() ? 0 : taken + 1;
      if (taken == 0) {
        EXPECT_NE(std::find(s.takenNone.begin(), s.takenNone.end(), cursor), s.takenNone.end()) << cursor;
      }
      EXPECT_EQ(went, taken == s.later.size() && b.lines.empty());
      if (!went) {
        EXPECT_FALSE(b.lines.empty()) << "a failure is named";
      }

      b.told.clear();
      b.lines.clear();
      const stats::Entered again = b.record(1, 300);  // the next run, on the same caller log
      EXPECT_TRUE(b.hook(again));
      const Told rest(s.later.begin() + static_cast<std::ptrdiff_t>(taken), s.later.end());
      // Told, when it hands the hook nothing, that the hook has its session.
      EXPECT_EQ(b.lines, rest.empty() ? std::vector<std::string>{"harvane: the hook was not run: it was handed the "
                                                                 "session in slot " + std::to_string(again.slot) +
                                                                 " when it was recorded"}
                                      : std::vector<std::string>{});
      EXPECT_EQ(b.told, rest) << "what the cursor does not show taken, and nothing it does";
      // Told before in order, at most the one whose cursor was not moved on again.
      ASSERT_LE(first.size(), taken + 1);
      EXPECT_TRUE(std::equal(first.begin(), first.end(), s.later.begin()));
      EXPECT_EQ(b.fs.contents(kCursor), cursorNaming(sessionOf(1, 300)));
    }
  }
}

}  // namespace
}  // namespace harvane::driver
