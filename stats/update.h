// Entering a session into callerlog.dat: creating the file, or advancing
// its ring, carrying an ended day into the previous-day totals, adding the
// session to today's totals of its kind, raising the best-day records and
// storing the session in the newest slot.
//
// The file is held exclusively for the whole update, so that nodes running
// at the same moment take turns. Everything is computed in memory first.
// An update writes the new slot and syncs, then writes the 364 bytes in
// front of the ring in one write and syncs again: until that write, nothing
// a reader uses has changed. A run killed at any point leaves the old state
// or the new one.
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

// Creates or updates the file at `path` with the session, at time `now`.
// Waits up to `wait` for another run to release the file.
void updateStatsFile(platform::FileSystem& fs, const std::string& path,
                     const record::SessionRecord& record, std::time_t now,
                     std::chrono::milliseconds wait);

}  // namespace harvane::stats
