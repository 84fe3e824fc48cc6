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

// Another run held the file past the wait; what() as for any StatsError.
class StatsBusy : public StatsError {
 public:
  using StatsError::StatsError;
};

// Where a session went.
struct Entered {
  std::int32_t slot = 0;
  // The session was the newest of its node already, byte for byte (the run
  // was repeated on an unchanged caller log): nothing was written.
  bool alreadyRecorded = false;
  // How many sessions from the node's spool were entered first.
  std::size_t spooled = 0;
  // What the history append did, when one was asked for.
  std::optional<HistoryAppended> history;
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
Entered updateStatsFile(platform::FileSystem& fs, const std::string& path, const record::SessionRecord& record,
                        std::time_t now, std::chrono::milliseconds wait, const HistoryTarget* history = nullptr);

}  // namespace harvane::stats
