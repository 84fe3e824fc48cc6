// What is shown of callerlog.dat: text for a sysop's terminal, JSON, CSV,
// and the list of its problems. Field names come from the layouts in
// record/, so every view names a field as the layout does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "record/stats_block.h"
#include "stats/stats_file.h"
#include "query/session_query.h"

namespace harvane::views {

// "2026-12-22" for the label "22-11-126"; nothing for a label that is not a date.
std::optional<std::string> calendarDate(const record::DateLabel& label);

// The outputs. The sessions shown are those of the ring that `filter` lets
// through, newest first, at most `last` of them (the text lists them oldest
// first with `oldestFirst`). The totals and best days are the file's own,
// whatever the filter: the text says so, and leaves out the table of a kind
// that the filter leaves out. They throw stats::StatsError for a file whose
// header is refused.
void writeText(const stats::StatsFile& file, std::size_t last, std::FILE* out, const query::Filter& filter = {},
               bool oldestFirst = false);
void writeJson(const stats::StatsFile& file, std::optional<std::size_t> last, std::FILE* out,
               const query::Filter& filter = {});
// With `raw`, texts that a spreadsheet would take for formulas are written
// as they stand (see parts::csvLine).
void writeCsv(const stats::StatsFile& file, std::optional<std::size_t> last, std::FILE* out,
              const query::Filter& filter = {}, bool raw = false);

// One session as writeJson lists it, in slot `slot`, with today's totals of
// both kinds as `block` holds them ("callers": {"today": {...}}, "mail":
// likewise, as writeJson has them): one line of JSON, without a line end.
std::string sessionEventJson(std::int32_t slot, const record::SessionRecord& r, const record::StatsBlock& block);

// Every problem found in the file, one sentence each; a refused header is
// the first.
std::vector<std::string> checkStatsFile(const stats::StatsFile& file);

}  // namespace harvane::views
