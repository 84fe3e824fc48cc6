// Entering a session into callerlog.dat: creating the file, or advancing
// its ring, carrying an ended day into the previous-day totals, adding the
// session to today's totals of its kind, raising the best-day records and
// storing the session in the newest slot.
//
// The file is held exclusively for the whole update, so that nodes running
// at the same moment take turns. Everything is computed in memory first.
// In a full ring the 364 bytes in front of the ring are first written with
// the oldest session let go, and synced; then the new slot is written and
// synced, then the 364 bytes in one write, synced again. A run killed at any
// point leaves the old state (in a full ring, perhaps less its oldest
// session) or the new one. A creation that fails leaves an empty file.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file.h"
#include "record/session_record.h"
#include "record/stats_block.h"
#include "stats/history_append.h"
#include "stats/spool.h"
#include "stats/stats_file.h"

namespace harvane::stats {

// The local calendar date of a stamp, or nothing for a stamp of 0 or one
// whose local time falls before 1970-01-01 00:00.
std::optional<std::tm> brokenDown(std::uint32_t stamp);

// The whole image of a new file holding its first session, at time `now`.
std::vector<unsigned char> newFileImage(const record::SessionRecord& record, std::uint32_t now);

// Enters the session into the block read from an existing file, whose
// header headerDamage() accepts. Returns the slot the session goes to.
std::int32_t enterSession(record::StatsBlock& block, const record::SessionRecord& record, std::uint32_t now);

// Where a session that waited in the spool was counted.
enum class CountedIn {
  Today,
  PreviousDay,
  // Its day is older than the previous day that the file holds, or lies
  // between that day and today: it is in the ring, in no day's totals.
  NoDay,
};

struct LateEntry {
  std::int32_t slot = 0;
  CountedIn counted = CountedIn::Today;
};

// Enters a session that waited in the spool, stamped with the time of the
// run that spooled it. As enterSession, except that the days never move
// back: a later day moves today's totals into the previous day's as
// always; a session of today's day counts in today's totals, one of the
// previous day's in the previous day's (and raises the best days with
// them), any other in neither. No totals' stamp or date label goes back.
LateEntry enterLateSession(record::StatsBlock& block, const record::SessionRecord& record, std::uint32_t stamp);

// Another run held the file past the wait; what() as for any StatsError.
class StatsBusy : public StatsError {
 public:
  using StatsError::StatsError;
};

// The ring once the update is done, read under the same lock.
struct RingContents {
  std::size_t sessions = 0;
  // The newest session of each node that the ring holds.
  std::map<std::int16_t, record::SessionRecord> newestOfNode;
};

// Where a session went.
struct Entered {
  std::int32_t slot = 0;
  // The session was the newest of its node already, byte for byte (the run
  // was repeated on an unchanged caller log): nothing was written.
  bool alreadyRecorded = false;
  // How many sessions from the node's spool were entered first.
  std::size_t spooled = 0;
  // Those of them whose day the file no longer held: in the ring, in no
  // day's totals.
  std::vector<SpooledSession> uncounted;
  // The run's own session is of such a day: its clock read a day before
  // the one that a run of a later clock had already started.
  bool ownUncounted = false;
  // Entries of the spool that were no session, named in one line.
  std::optional<std::string> spoolPassedOver;
  // Why the spool could not be read, and what became of it: no failure of
  // the update, whose session is recorded all the same.
  std::optional<std::string> spoolProblem;
  // What the history append did, when one was asked for.
  std::optional<HistoryAppended> history;
  // The sessions that this run entered into the ring, in the order entered
  // (the spool's, then its own); none found there already.
  std::vector<RunSession> entries;
  // The 364 bytes in front of the ring as the update left them.
  record::StatsBlock block;
  // What the ring held then, when the update was asked for it, or why it
  // could not be read ("PATH: op failed: reason"): no failure of the update.
  std::optional<RingContents> ring;
  std::optional<std::string> ringProblem;
};


// Creates or updates the file at `path` with the session, at time `now`,
// after the sessions waiting in the node's spool. Waits up to `wait` for
// another run to release the file; throws StatsBusy when it did not.
//
// Each entry: in a full ring, a header block that lets the oldest session
// go, synced; the slot, synced; the header block, synced. A new file is
// reserved at its whole length, written, synced with its directory, and cut
// back to nothing when any of that fails.
//
// With a `history`, the sessions that it lacks are then appended to it
// (see history_append.h), still under the lock; a failure of the history
// is told in Entered::history and is no failure of the update. A session
// already recorded still lets the history catch up with the ring.
//
// With `readRing`, the ring is then read, still under the lock, into
// Entered::ring.
Entered updateStatsFile(platform::FileSystem& fs, const std::string& path, const record::SessionRecord& record,
                        std::time_t now, std::chrono::milliseconds wait, const HistoryTarget* history = nullptr,
                        bool readRing = false);

}  // namespace harvane::stats
