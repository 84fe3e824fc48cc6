// The text, JSON and CSV forms of callerlog.dat.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <variant>

#include "views/cp437.h"
#include "views/format_parts.h"
#include "views/stats_view.h"

namespace harvane::views {

using query::Filter;
using query::KindFilter;
using query::Session;
using query::forEachRingSession;
using query::ringSession;

namespace {

using record::DailyPeaks;
using record::DailyTotals;
using record::Field;
using record::FieldType;
using record::PeakEntry;
using record::SessionRecord;
using parts::Json;
using parts::Source;

// Every field of a record in layout order, and the calendar date of its label.
template <class R, std::size_t N>
Json recordJson(const R& r, const std::array<Field<R>, N>& fields, bool dated) {
  Json j = Json::object();
  // Text fields are decoded from code page 437, as JSON must be UTF-8; the others are written as
  // integers.
  for (const auto& f : fields) {
    j[std::string(f.name)] = f.type == FieldType::Text ? Json(cp437ToUtf8(record::textOf(r, f)))
                                                       : Json(record::integerOf(r, f));
  }
  auto date = calendarDate(r.dateLabel);
  // The key is there in either case: null when the caller says the record has no date, or when its
  // label is not a calendar date.
  j["date"] = dated && date ? Json(*date) : Json(nullptr);
  return j;
}

// A stamp of 0 means that nothing was ever added to these totals, so whatever their label holds is
// not shown as a date.
Json dailyTotalsJson(const DailyTotals& t) { return recordJson(t, record::kTotalsFields, t.stamp != 0); }

// The ring's sessions that the filter lets through, newest first, at most
// `last` of them.
std::vector<Session> shownSessions(const stats::StatsFile& file, const Filter& filter, std::optional<std::size_t> last) {
  std::vector<Session> shown;
  forEachRingSession(file, filter, [&](const Session& s) {
    // The walk goes on through the whole ring after the limit is reached; further sessions are
    // just not kept. No `last` keeps them all, and 0 keeps none.
    if (!last || shown.size() < *last) shown.push_back(s);
  });
  return shown;
}

std::size_t matching(const stats::StatsFile& file, const Filter& filter) {
  // Counts in a pass of its own, because the list from shownSessions may be cut short by `last`.
  std::size_t n = 0;
  forEachRingSession(file, filter, [&](const Session&) { ++n; });
  return n;
}

std::string dateOr(const record::DateLabel& label, const char* none) {
  auto date = calendarDate(label);
  return date ? *date : none;
}

// How the totals' field that a best day belongs to is titled for people.
std::string_view titleOf(std::int32_t DailyTotals::*total) {
  // The table of best days has no titles of its own, so the title is found through the totals'
  // field that both tables point to.
  for (const auto& f : record::kTotalsFields) {
    if (f.member == record::Member<DailyTotals>(total)) return f.meaning;
  }
  return {};
}

void writeTotals(std::FILE* out, const char* title, const DailyTotals& today, const DailyTotals& previous,
                 const DailyPeaks& peaks) {
  std::fprintf(out, "%-16s%12s %12s %12s\n", title, "today", "previous day", "best day");
  // The second heading line dates the two days: "-" for totals never added to, "?" for a label
  // that is not a calendar date.
  std::fprintf(out, "%16s%12s %12s\n", "", today.stamp ? dateOr(today.dateLabel, "?").c_str() : "-",
               previous.stamp ? dateOr(previous.dateLabel, "?").c_str() : "-");
  for (const auto& f : record::kPeakFields) {
    const PeakEntry& best = peaks.*f.entry;
    std::fprintf(out, "  %-14s%12d %12d %12d", std::string(titleOf(f.total)).c_str(), today.*f.total,
                 previous.*f.total, best.value);
    // A best value of 0 means that no day has set one, so there is no date to name.
    if (best.value != 0) std::fprintf(out, "  on %s", dateOr(best.dateLabel, "?").c_str());
    std::fputc('\n', out);
  }
}

}  // namespace

Json parts::blockJson(const record::StatsBlock& b) {
  Json j = Json::object();
  // Indexing makes the group's object on first use. The best days below go into the same groups
  // under their own day key, beside the totals.
  for (const auto& part : record::kTotalsParts) j[std::string(part.group)][std::string(part.day)] = dailyTotalsJson(b.*part.member);
  for (const auto& part : record::kPeaksParts) {
    Json peaks = Json::object();
    for (const auto& peak : record::kPeakFields) {
      peaks[std::string(peak.name)] = recordJson((b.*part.member).*peak.entry, record::kPeakEntryFields, true);
    }
    j[std::string(part.group)][std::string(part.day)] = peaks;
  }
  return j;
}

void writeText(const stats::StatsFile& file, std::size_t last, std::FILE* out, const Filter& filter, bool oldestFirst) {
  const std::size_t all = file.newestFirst().size();
  const auto& b = file.block;
  std::fprintf(out, "%s: %lld slots, %zu sessions\n", file.path.c_str(),
               static_cast<long long>(b.header.lastSlot) + 1, all);
  if (filter.any()) {
    std::fprintf(out, "%zu of them %s\n", matching(file, filter), parts::filterWords(filter).c_str());
    // The file keeps no totals but the board's: say so, or they read as the filter's.
    std::fputs("The totals and best days below are the whole board's; the filter picks the sessions listed\n", out);
  }
  // A kind left out by the filter has no table: its sessions are not asked for.
  if (filter.kind != KindFilter::Mail) {
    std::fputc('\n', out);
    writeTotals(out, "Callers", b.callersToday, b.callersPreviousDay, b.callerPeaks);
  }
  if (filter.kind != KindFilter::Caller) {
    std::fputc('\n', out);
    writeTotals(out, "Mail", b.mailToday, b.mailPreviousDay, b.mailPeaks);
  }
  std::vector<Session> shown = shownSessions(file, filter, last);
  if (shown.empty()) return;
  // Turned round only after the cut to `last`, so either order lists the same newest sessions.
  // Reversing first would pick the oldest ones.
  if (oldestFirst) std::reverse(shown.begin(), shown.end());
  std::fprintf(out, "\nLast %zu sessions, %s first (flags: N new user, C chat)\n", shown.size(),
               oldestFirst ? "oldest" : "newest");
  parts::writeSessionsText(shown, Source::Ring, out);
}

// Three numbers can differ here: sessionCount is the whole ring, matchingCount what the filter
// lets through, and the sessions array at most `last` of those. The header and totals are the
// board's, whatever the filter.
void writeJson(const stats::StatsFile& file, std::optional<std::size_t> last, std::FILE* out, const Filter& filter) {
  const std::size_t all = file.newestFirst().size();
  const auto& b = file.block;
  Json j;
  j["schema"] = parts::kJsonSchema;
  j["file"] = file.path;
  j["source"] = "ring";
  Json header = Json::object();
  for (const auto& f : record::kHeaderFields) header[std::string(f.name)] = record::integerOf(b.header, f);
  j["header"] = header;
  j["slots"] = static_cast<std::int64_t>(b.header.lastSlot) + 1;
  j["sessionCount"] = all;
  j["filter"] = parts::filterJson(filter);
  j["matchingCount"] = matching(file, filter);
  // Merges the groups of the block into the top level, where a key of the same name would be
  // replaced.
  j.update(parts::blockJson(b));
  Json sessions = Json::array();
  for (const Session& s : shownSessions(file, filter, last)) sessions.push_back(parts::sessionJson(s, Source::Ring));
  j["sessions"] = sessions;
  parts::writeJsonDocument(j, out);
}

// One session and the totals of the current day after it, as one object. The groups stand beside
// the session's own keys, and the other day and the best days are left out.
std::string sessionEventJson(std::int32_t slot, const SessionRecord& r, const record::StatsBlock& block) {
  Json j = parts::sessionJson(ringSession(slot, r), Source::Ring);
  for (const auto& part : record::kTotalsParts) {
    if (part.day == "today") j[std::string(part.group)][std::string(part.day)] = dailyTotalsJson(block.*part.member);
  }
  // Written on one line, without a line break at the end; bytes that are not valid UTF-8 are
  // replaced, where the default would throw.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void writeCsv(const stats::StatsFile& file, std::optional<std::size_t> last, std::FILE* out, const Filter& filter,
              bool raw) {
  const std::vector<Session> shown = shownSessions(file, filter, last);
  std::vector<parts::Value> names;
  // An empty session gives the column names, so the heading is written even when no session
  // matches.
  for (const auto& c : parts::sessionColumns(Session{}, Source::Ring)) names.emplace_back(std::string(c.name));
  std::fputs(parts::csvLine(names).c_str(), out);
  for (const Session& s : shown) {
    std::vector<parts::Value> cells;
    for (const auto& c : parts::sessionColumns(s, Source::Ring, true)) cells.push_back(c.value);
    // `raw` leaves texts as they stand; otherwise one such as "=1" is written as "'=1", so that a
    // spreadsheet does not run it as a formula.
    std::fputs(parts::csvLine(cells, raw).c_str(), out);
  }
}

}  // namespace harvane::views
