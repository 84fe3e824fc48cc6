// What harvane-stats shows of the history, and of either source by period
// or by caller, as text, JSON (doc/stats-json.md) or CSV.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "query/session_query.h"

namespace harvane::views {

// Csv makes every text that a spreadsheet would take for a formula plain
// text; RawCsv writes the texts as they stand, for programs.
enum class Form { Text, Json, Csv, RawCsv };
inline bool isCsv(Form form) { return form == Form::Csv || form == Form::RawCsv; }

// Where the sessions of a query come from, for the headings of the outputs.
struct QuerySource {
  std::string path;
  bool history = false;
  query::Filter filter;
};

// The history's sessions that the filter lets through, in the order
// recorded; with `last`, only the last ones of them. The text lists them
// newest first, as the ring's; oldest first with `oldestFirst`. The text and the JSON
// begin with the totals of the window. Memory stays bounded by `last` (20
// in text when not given): JSON and CSV are written as the file is read.
// Returns what the read passed over. Throws stats::HistoryError for a file
// that is not a history, and platform::IoError when reading it fails.
stats::HistorySkipped writeHistory(platform::File& history, const QuerySource& source, std::optional<std::size_t> last, Form form,
                  std::FILE* out, bool oldestFirst = false);

// The totals of each period, callers and mail apart.
void writePeriods(const query::PeriodTable& table, const QuerySource& source, Form form, std::FILE* out);

// The callers ranked; `top` is the number asked for.
void writeTop(const std::vector<query::Ranked>& ranked, query::Rank rank, std::size_t top, const QuerySource& source,
              Form form, std::FILE* out);

}  // namespace harvane::views
