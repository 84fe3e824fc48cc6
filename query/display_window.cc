#include "query/display_window.h"

#include "query/calendar.h"
#include "stats/history_recent.h"

namespace harvane::query {
namespace {

std::int64_t dayOf(std::int64_t local) { return floorDiv(local, 86400); }

}  // namespace

std::optional<std::int64_t> countedDay(const Session& s) {
  if (s.stamp) return dayOf(std::int64_t{s.stamp->recordedAt} + s.stamp->utcOffset);
  if (const auto end = hostEnd(s.record)) return dayOf(*end);
  return s.local ? std::optional(dayOf(*s.local)) : std::nullopt;
}

std::int64_t displayWindowStart(std::int64_t today) {
  const CivilDate d = civilFromDays(today);
  return std::min({today - kChartDays + 1, mondayOf(today), daysFromCivil(d.year, d.month, 1)});
}

DisplayWindow historyWindow(platform::File& history, std::int64_t firstDay, std::int64_t today) {
  DisplayWindow window;
  window.fromHistory = true;
  // The history is in the order recorded, and a session starts before the
  // run that records it, so the walk goes by the time recorded. A session
  // is in the window by its start, or by its recording, which the file's
  // totals of that day counted.
  std::uint64_t older = 0;
  const auto shown = [&](std::int64_t day) { return day >= firstDay && day <= today; };
  window.skipped = stats::forEachHistoryEntryNewestFirst(history, [&](const record::HistoryEntry& e) {
    const Session s{e.session, 0, e.stamp, hostStart(e.session)};
    const std::int64_t recorded = *countedDay(s);
    if (recorded < firstDay - 1) return ++older < kEntriesPastTheWindow;
    older = 0;
    if (shown(recorded) || (s.local && shown(dayOf(*s.local)))) window.sessions.push_front(s);
    return true;
  });
  return window;
}

DisplayWindow ringWindow(const stats::StatsFile& file, std::int64_t firstDay) {
  DisplayWindow window;
  for (std::int32_t slot : file.newestFirst()) {
    const Session s = ringSession(slot, file.session(slot));
    if (s.local && dayOf(*s.local) >= firstDay) window.sessions.push_front(s);
  }
  return window;
}

std::optional<std::int32_t> newestUtcOffset(platform::File& history) {
  std::optional<std::int32_t> offset;
  stats::forEachHistoryEntryNewestFirst(history, [&](const record::HistoryEntry& e) {
    offset = e.stamp.utcOffset;
    return false;
  });
  return offset;
}

}  // namespace harvane::query
