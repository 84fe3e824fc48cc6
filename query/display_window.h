// The sessions that the bulletins and the page look back on: the days of
// the window, and its sessions from the history when there is one,
// otherwise from the ring, each placed in time as every query places it.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/file.h"
#include "query/session_query.h"
#include "stats/history.h"
#include "stats/stats_file.h"

namespace harvane::query {

// The days of the displays' charts: today and the 29 before it.
inline constexpr std::int64_t kChartDays = 30;

// The days a display looks back on, from the day of `today` (days since
// 1970-01-01, board time): the last kChartDays, and this ISO week and this month,
// whichever reaches further back.
std::int64_t displayWindowStart(std::int64_t today);

// The sessions of the window, oldest first, and where they came from.
// They are read newest first, and a window holds thousands: each is put in
// front, where a vector would be copied whole as it grew.
struct DisplayWindow {
  std::deque<Session> sessions;
  bool fromHistory = false;
  // What the history's read passed over on its way.
  stats::HistorySkipped skipped;
};

// How many entries in a row, all older than the window, end the walk back
// through the history.
inline constexpr std::uint64_t kEntriesPastTheWindow = 256;

// The history's sessions from day `firstDay` to day `today`, read from the
// end of the file back, so that its cost is bounded by the window, not the
// history. Entries are in the order recorded, so the window is the end of
// the file; but a date is the clock of the node that recorded it, which may
// be wrong, and a session that waited in a node's spool keeps its own run's
// time. So no single date ends the walk: it ends behind
// kEntriesPastTheWindow entries in a row that are all older than the window
// by more than a day. An entry dated after today is of no period shown, and
// not kept. Throws as stats::forEachHistoryEntryNewestFirst does.
DisplayWindow historyWindow(platform::File& history, std::int64_t firstDay, std::int64_t today);

// The same from the ring, by each session's start as the host wrote it.
DisplayWindow ringWindow(const stats::StatsFile& file, std::int64_t firstDay);

// The day whose totals a session was counted in: the day of the run that
// recorded it, which the history keeps (the session itself is placed by
// its start). The ring keeps no such time; the run comes after the
// session's end, so a session across midnight counts in the day it ended,
// not the one it started.
std::optional<std::int64_t> countedDay(const Session& s);

// The board's offset from UTC as the history's newest session recorded it,
// or nothing when the history holds none. Throws as
// stats::forEachHistoryEntryNewestFirst does.
std::optional<std::int32_t> newestUtcOffset(platform::File& history);

}  // namespace harvane::query
