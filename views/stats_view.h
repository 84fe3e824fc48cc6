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
#include "views/session_query.h"

namespace harvane::views {

// "2026-12-22" for the label "22-11-126"; nothing for a label that is not a date.
std::optional<std::string> calendarDate(const record::DateLabel& label);

// The outputs. The sessions shown are those of the ring that `filter` lets
// through, newest first, at most `last` of them. The totals and best days
// are the file's own, whatever the filter. They throw stats::StatsError for
// a file whose header is refused.
void writeText(const stats::StatsFile& file, std::size_t last, std::FILE* out, const Filter& filter = {});
void writeJson(const stats::StatsFile& file, std::optional<std::size_t> last, std::FILE* out,
               const Filter& filter = {});
void writeCsv(const stats::StatsFile& file, std::optional<std::size_t> last, std::FILE* out,
              const Filter& filter = {});

// Every problem found in the file, one sentence each; a refused header is
// the first.
std::vector<std::string> checkStatsFile(const stats::StatsFile& file);

}  // namespace harvane::views
