// Appending to the history file: the sessions that callerlog.dat's ring
// holds and the history does not yet, in ring order. Only a run that holds
// callerlog.dat exclusively, with its update synced, appends, so writers
// take turns through that lock and the history itself takes none; readers
// may read it meanwhile. The format and the protocol are in doc/history.md.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "stats/spool.h"

namespace harvane::stats {

// Where the history is, and how to stamp its entries.
struct HistoryTarget {
  std::string path;
  // Seconds east of UTC of the board's local time at a stamp.
  std::function<std::int32_t(std::uint32_t stamp)> utcOffsetAt;
};

// A session that the run entered, or found entered already, in the order
// it came, and the slot of the ring that holds it.
struct RunSession {
  std::int32_t slot = 0;
  SpooledSession session;
};

// What the append did. A failure leaves the history as it was, or with
// some of the entries written whole and perhaps a torn last one, which the
// next append writes over; it never throws.
struct HistoryAppended {
  std::size_t entries = 0;
  // The history's last session was nowhere in the ring: only the run's
  // sessions were appended, and sessions in between are missing.
  bool lostPlace = false;
  // "PATH: op failed: reason", or "PATH: " and why the file is not a
  // history this version extends; nothing when the append went through.
  std::optional<std::string> problem;
};

// Appends, to the history at target.path, the sessions after its last one
// that the ring of `stats` (callerlog.dat at `statsPath`, held exclusively, of which the
// update is synced) holds, oldest first, in one write, then syncs it, and
// its directory when the file was new or empty. A new or empty history
// starts with `ours`. A ring session that is one of `ours` takes its stamp;
// any other, `now`.
HistoryAppended appendToHistory(platform::FileSystem& fs, platform::File& stats, const std::string& statsPath,
                                const HistoryTarget& target, const std::vector<RunSession>& ours, std::uint32_t now);

}  // namespace harvane::stats
