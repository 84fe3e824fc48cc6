// The sessions a query of harvane-stats takes, from the ring of
// callerlog.dat or from the history, and what it makes of them: the
// window's totals, totals by period and callers ranked. Each session, of
// the ring and of the history alike, is placed in time by when it started:
// its log-on date and time as the host logged them, the board's local time
// (hostStart). The history's stamp says only when a run recorded it, which
// for a spooled session may be days later.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "record/history_entry.h"
#include "record/session_record.h"
#include "stats/history.h"
#include "stats/stats_file.h"

namespace harvane::query {

// One session as a query sees it.
struct Session {
  record::SessionRecord record;
  // The ring slot, or the entry's number in the history counted from 0.
  std::int64_t index = 0;
  // The history's stamp; nothing for the ring.
  std::optional<record::HistoryStamp> stamp;
  // The time of the session for every figure: hostStart of the record,
  // seconds since 1970-01-01 00:00 of the board's local clock; nothing when
  // the session holds no date and time that the calendar has.
  std::optional<std::int64_t> local;
};

// The session of a ring slot, as every reader of the ring sees it.
Session ringSession(std::int32_t slot, const record::SessionRecord& r);

// The local start of a session: its startDate read as the host's MM-DD-YY
// (the years as record::fullYear takes them), its startTime as minutes after
// midnight; nothing when either is not a time of the calendar.
std::optional<std::int64_t> hostStart(const record::SessionRecord& r);
// The same of the session's end.
std::optional<std::int64_t> hostEnd(const record::SessionRecord& r);

enum class KindFilter { Any, Caller, Mail };

struct Filter {
  std::optional<std::int64_t> since;  // first day, days since 1970-01-01
  std::optional<std::int64_t> until;  // last day, included
  std::optional<std::int16_t> node;
  KindFilter kind = KindFilter::Any;

  bool dated() const { return since || until; }
  bool any() const { return dated() || node || kind != KindFilter::Any; }
  // A session with no local time is outside every dated window.
  bool matches(const Session& s) const;
};

// The sessions of the ring newest first, or of the history in the order
// recorded, that the filter lets through. The history's header is checked
// as stats::forEachHistoryEntry checks it; the number of whole entries read
// is returned, and what was passed over.
//
// A history of a million entries is read for a single table: a query that
// needs only some fields of the sessions has only those decoded (through
// kSessionFields, as the rest), and the others are left zero.
enum class Needs {
  Everything,
  Totals,   // the filters' fields, the start, and those that kTotalFields add up
  Ranking,  // and the user name
};
using SessionVisit = std::function<void(const Session&)>;
void forEachRingSession(const stats::StatsFile& file, const Filter& filter, const SessionVisit& visit);
struct HistoryRead {
  std::uint64_t entries = 0;
  stats::HistorySkipped skipped;
};
HistoryRead forEachHistorySession(platform::File& history, const Filter& filter, const SessionVisit& visit,
                                  Needs needs = Needs::Everything);

// What a set of sessions adds up to, one row per quantity.
struct TotalField {
  std::string_view name;   // JSON keys, CSV columns
  std::string_view title;  // text headings
  std::int64_t (*of)(const record::SessionRecord& r);
};
inline constexpr std::size_t kTotalCount = 8;
extern const std::array<TotalField, kTotalCount> kTotalFields;

struct Totals {
  std::array<std::int64_t, kTotalCount> values{};
  void add(const record::SessionRecord& r);
};

// Callers and mail apart.
struct KindTotals {
  Totals callers;
  Totals mail;
  void add(const record::SessionRecord& r) { (r.isCaller() ? callers : mail).add(r); }
};

enum class Period { Hour, Day, Week, Month };

// The key that orders and groups the sessions of a period: the hour of day
// 0 to 23, the day number, the day number of the week's Monday, or
// year * 12 + month - 1.
std::int64_t periodKey(Period by, std::int64_t local);
// "08", "2026-12-22", "2026-W52", "2026-12".
std::string periodName(Period by, std::int64_t key);
// The first day of a period of days, weeks or months, as a day number.
std::int64_t periodStart(Period by, std::int64_t key);

struct PeriodTable {
  Period by = Period::Day;
  // Periods that hold a session; every hour of day for Period::Hour.
  std::map<std::int64_t, KindTotals> rows;
  // Sessions that had no local time to place them by.
  std::uint64_t undated = 0;
};
PeriodTable byPeriod(Period by, const std::function<void(const SessionVisit&)>& sessions);

enum class Rank { Calls, Uploads, Downloads, Messages };

struct Ranked {
  std::string userName;  // as stored, in code page 437
  std::int64_t calls = 0, uploads = 0, uploadBytes = 0, downloads = 0, downloadBytes = 0, messages = 0;
  std::int64_t value(Rank rank) const;
};

// The callers of the sessions given (other kinds are passed over), by user
// name, highest first by `rank`; ties go to the lower name in byte order.
// At most `top` of them.
std::vector<Ranked> topCallers(Rank rank, std::size_t top, const std::function<void(const SessionVisit&)>& sessions);

// The same in two steps, for ranking one set of sessions in several ways:
// every caller's sums, in no order, then the top of them by `rank`.
std::vector<Ranked> callerSums(const std::function<void(const SessionVisit&)>& sessions);
std::vector<Ranked> topOf(Rank rank, std::size_t top, std::vector<Ranked> sums);

std::string_view periodWord(Period by);
std::string_view rankWord(Rank rank);

}  // namespace harvane::query
