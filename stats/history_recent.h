// Reading the end of the history file back to front: what a display of the
// last days needs, at a cost bounded by those days, however long the
// history has grown. The format is in doc/history.md; like every reader,
// this takes no lock, and a last entry cut short is not an entry.
#pragma once

#include <functional>

#include "platform/file.h"
#include "record/history_entry.h"
#include "stats/history.h"

namespace harvane::stats {

// Calls `visit` with whole entries, newest first, until it returns false
// or the first entry has been visited; says what it passed over on the way
// (as forEachHistoryEntry counts it, of the part it read). Reads a few
// entries first, then more at a time. Checks the header as readHistoryEnd
// does (HistoryError).
HistorySkipped forEachHistoryEntryNewestFirst(platform::File& file,
                                              const std::function<bool(const record::HistoryEntry&)>& visit);

}  // namespace harvane::stats
