/*
 * Walks the sessions of the ring or the history, filters them and sums them by period or by
 * caller. forEachRingSession and forEachHistorySession both hand matching sessions to a visitor,
 * and byPeriod and callerSums accept any function that feeds such a visitor, so the same sums
 * serve either source. A session's place in time is its start as hostStart decodes it. One without
 * a valid start fails a dated filter and is only counted as undated by byPeriod. Period keys made
 * by periodKey are turned back into texts and first days by periodName and periodStart.
 */
#include "query/session_query.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <unordered_map>

#include "query/calendar.h"
#include "stats/history.h"

namespace harvane::query {

namespace {

// The date is packed as year, day, month, two digits each: 262212 is year 26, day 22, month 12.
// Minutes count from midnight, so 525 is 08:45 and 1440 is refused. Anything that is no real day
// or time gives nothing, which callers treat as an undated session.
std::optional<std::int64_t> hostTimeOf(std::int32_t date, std::int32_t minutes) {
  if (date < 0 || minutes < 0 || minutes >= 24 * 60) return std::nullopt;
  const int month = date % 100, day = date / 100 % 100;
  const int yy = date / 10000;
  if (yy > 99) return std::nullopt;
  const std::int64_t year = record::fullYear(yy);
  if (!isCalendarDate(year, month, day)) return std::nullopt;
  return daysFromCivil(year, month, day) * 86400 + std::int64_t{minutes} * 60;
}

// Any nonzero value counts as one, so the sum of a flag is a number of sessions.
std::int64_t flag(std::int16_t v) { return v != 0; }

}  // namespace

std::optional<std::int64_t> hostStart(const record::SessionRecord& r) { return hostTimeOf(r.startDate, r.startTime); }
std::optional<std::int64_t> hostEnd(const record::SessionRecord& r) { return hostTimeOf(r.endDate, r.endTime); }

// Both date bounds are inclusive. When dated() is false the start is not looked at, so sessions
// without one still pass.
bool Filter::matches(const Session& s) const {
  if (node && s.record.node != *node) return false;
  if (kind != KindFilter::Any && s.record.isCaller() != (kind == KindFilter::Caller)) return false;
  if (!dated()) return true;
  if (!s.local) return false;
  const std::int64_t day = floorDiv(*s.local, 86400);
  return (!since || day >= *since) && (!until || day <= *until);
}

// The session given to visit lives only for that call; a visitor that keeps it must copy it.
void forEachRingSession(const stats::StatsFile& file, const Filter& filter, const SessionVisit& visit) {
  for (std::int32_t slot : file.newestFirst()) {
    const Session s = ringSession(slot, file.session(slot));
    if (filter.matches(s)) visit(s);
  }
}

Session ringSession(std::int32_t slot, const record::SessionRecord& r) {
  Session s;
  s.record = r;
  s.index = slot;
  s.local = hostStart(r);
  return s;
}

namespace {

using SessionField = record::Field<record::SessionRecord>;

// Picks the fields to decode, so that a walk over a long history skips the rest. The node,
// startDate and startTime are in every choice because the filter and hostStart read them. A
// visitor that reads a field not chosen here, such as endDate, must ask for Needs::Everything.
std::vector<const SessionField*> fieldsNeeded(Needs needs) {
  static const std::string_view kTotals[] = {"node",      "kind",        "newUser",       "messagesLeft", "uploads",
                                             "uploadBytes", "downloads", "downloadBytes", "chatUsed",
                                             "startDate",   "startTime"};
  std::vector<const SessionField*> fields;
  for (const auto& f : record::kSessionFields) {
    const bool totals = std::find(std::begin(kTotals), std::end(kTotals), f.name) != std::end(kTotals);
    if (needs == Needs::Everything || totals || (needs == Needs::Ranking && f.name == "userName")) {
      fields.push_back(&f);
    }
  }
  return fields;
}

}  // namespace

HistoryRead forEachHistorySession(platform::File& history, const Filter& filter, const SessionVisit& visit,
                                  Needs needs) {
  const std::vector<const SessionField*> fields = fieldsNeeded(needs);
  // One session is reused for every entry. The chosen fields are overwritten each time and the
  // others keep their initial values, so a visitor must copy what it wants to keep.
  Session s;
  HistoryRead read;
  read.skipped = stats::forEachHistoryEntryBytes(history, [&](const unsigned char* entry) {
    s.stamp = record::decodeFields(record::kHistoryStampFields, entry);
    for (const SessionField* f : fields) record::decodeField(*f, entry + record::kHistorySessionAt, s.record);
    s.local = hostStart(s.record);
    if (filter.matches(s)) visit(s);
    // Advances for filtered entries too, so the index is the position among the entries read, and
    // after the walk it is their number.
    ++s.index;
  });
  read.entries = static_cast<std::uint64_t>(s.index);
  return read;
}

// Totals::values runs parallel to this table, so a new total needs both a row here and a larger
// kTotalCount. A missing row would leave an empty function for Totals::add to call.
const std::array<TotalField, kTotalCount> kTotalFields = {{
    {"sessions", "sessions", [](const record::SessionRecord&) -> std::int64_t { return 1; }},
    {"newUsers", "new", [](const record::SessionRecord& r) { return flag(r.newUser); }},
    {"messages", "msgs", [](const record::SessionRecord& r) -> std::int64_t { return r.messagesLeft; }},
    {"uploads", "up", [](const record::SessionRecord& r) -> std::int64_t { return r.uploads; }},
    {"uploadBytes", "up bytes", [](const record::SessionRecord& r) -> std::int64_t { return r.uploadBytes; }},
    {"downloads", "down", [](const record::SessionRecord& r) -> std::int64_t { return r.downloads; }},
    {"downloadBytes", "down bytes", [](const record::SessionRecord& r) -> std::int64_t { return r.downloadBytes; }},
    {"chat", "chat", [](const record::SessionRecord& r) { return flag(r.chatUsed); }},
}};

void Totals::add(const record::SessionRecord& r) {
  for (std::size_t i = 0; i < kTotalCount; ++i) values[i] += kTotalFields[i].of(r);
}

// Hour keys run from 0 to 23 and merge the same hour of different days. A week's key is the day
// number of its Monday. A month's key counts months from year 0, so December 2026 is 2026 * 12 +
// 11 = 24323, and consecutive months have consecutive keys across a new year.
std::int64_t periodKey(Period by, std::int64_t local) {
  const std::int64_t day = floorDiv(local, 86400);
  switch (by) {
    case Period::Hour: return floorMod(local, 86400) / 3600;
    case Period::Day: return day;
    case Period::Week: return mondayOf(day);
    case Period::Month: {
      const CivilDate d = civilFromDays(day);
      return d.year * 12 + d.month - 1;
    }
  }
  return 0;
}

std::string periodName(Period by, std::int64_t key) {
  switch (by) {
    case Period::Hour: {
      char out[24];
      std::snprintf(out, sizeof out, "%02lld", static_cast<long long>(key));
      return out;
    }
    case Period::Day: return isoDate(key);
    case Period::Week: return isoWeekText(isoWeekOf(key));
    // Undoes the month key: 24323 gives year 2026 and remainder 11, month 12. Floor division keeps
    // the month from 1 to 12 for years before 0 as well.
    case Period::Month: return isoMonth(floorDiv(key, 12), static_cast<int>(floorMod(key, 12)) + 1);
  }
  return {};
}

// Day and week keys are day numbers already. An hour's key comes back unchanged and is no day
// number, as an hour of the day has no date.
std::int64_t periodStart(Period by, std::int64_t key) {
  if (by == Period::Month) return daysFromCivil(floorDiv(key, 12), static_cast<int>(floorMod(key, 12)) + 1, 1);
  return key;
}

PeriodTable byPeriod(Period by, const std::function<void(const SessionVisit&)>& sessions) {
  PeriodTable table;
  table.by = by;
  if (by == Period::Hour) {
    // Indexing creates the row, so hours without sessions appear with zeros. The other periods get
    // rows only where a session falls.
    for (std::int64_t h = 0; h < 24; ++h) table.rows[h];
  }
  // Sessions come in time order, so most fall in the period of the one before.
  KindTotals* current = nullptr;
  std::int64_t currentKey = 0;
  sessions([&](const Session& s) {
    if (!s.local) {
      ++table.undated;
      return;
    }
    const std::int64_t key = periodKey(by, *s.local);
    // A lookup is needed only when the key changes. Sessions out of order still land in the right
    // row, at the cost of more lookups. The pointer is used after other rows have been added, so
    // table.rows must be a container that leaves its elements in place.
    if (current == nullptr || key != currentKey) {
      current = &table.rows[key];
      currentKey = key;
    }
    current->add(s.record);
  });
  return table;
}

std::int64_t Ranked::value(Rank rank) const {
  switch (rank) {
    case Rank::Calls: return calls;
    case Rank::Uploads: return uploads;
    case Rank::Downloads: return downloads;
    case Rank::Messages: return messages;
  }
  return 0;
}

std::vector<Ranked> topCallers(Rank rank, std::size_t top, const std::function<void(const SessionVisit&)>& sessions) {
  return topOf(rank, top, callerSums(sessions));
}

// Sums by exact name, so two spellings are two callers. The result has no defined order, as it
// comes from a hash map; topOf does the ranking.
std::vector<Ranked> callerSums(const std::function<void(const SessionVisit&)>& sessions) {
  std::unordered_map<std::string, Ranked> byName;
  sessions([&](const Session& s) {
    if (!s.record.isCaller()) return;
    const std::string_view name = record::textOf(s.record.userName);
    // The key is a copy of the name because the session may be overwritten by the next one. An
    // existing entry is left as it is, and the name is stored only when the entry is new.
    auto [at, added] = byName.try_emplace(std::string(name));
    Ranked& r = at->second;
    if (added) r.userName = name;
    ++r.calls;
    r.uploads += s.record.uploads;
    r.uploadBytes += s.record.uploadBytes;
    r.downloads += s.record.downloads;
    r.downloadBytes += s.record.downloadBytes;
    r.messages += s.record.messagesLeft;
  });
  std::vector<Ranked> all;
  all.reserve(byName.size());
  for (auto& [name, r] : byName) all.push_back(std::move(r));
  return all;
}

// Equal values are ordered by name, which keeps the ranking the same from run to run despite the
// unordered input. Only the first n places are sorted before the rest is cut off. A top beyond the
// number of callers returns them all, and 0 returns none.
std::vector<Ranked> topOf(Rank rank, std::size_t top, std::vector<Ranked> all) {
  auto higher = [rank](const Ranked& a, const Ranked& b) {
    if (a.value(rank) != b.value(rank)) return a.value(rank) > b.value(rank);
    return a.userName < b.userName;
  };
  const std::size_t n = std::min(top, all.size());
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n), all.end(), higher);
  all.resize(n);
  return all;
}

std::string_view periodWord(Period by) {
  switch (by) {
    case Period::Hour: return "hour";
    case Period::Day: return "day";
    case Period::Week: return "week";
    case Period::Month: return "month";
  }
  // Reached only when the value is none of the periods above; the word is then empty.
  return {};
}

std::string_view rankWord(Rank rank) {
  switch (rank) {
    case Rank::Calls: return "calls";
    case Rank::Uploads: return "uploads";
    case Rank::Downloads: return "downloads";
    case Rank::Messages: return "messages";
  }
  return {};
}

}  // namespace harvane::query
