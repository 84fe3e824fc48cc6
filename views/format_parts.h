// What the views of callerlog.dat and of the history share: a session's
// columns, in every form, and the quoting of CSV. For the views' own .cc
// files only.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "query/session_query.h"

namespace harvane::views::parts {

using Json = nlohmann::ordered_json;

// An empty object with room for `members`. An object here is a vector of
// pairs whose keys are const, so that growing it copies every member, and
// each member whole: an object filled a member at a time copied what it
// held over and over.
Json objectFor(std::size_t members);

// The version of the JSON documents, the "schema" key of each: see
// doc/stats-json.md.
inline constexpr int kJsonSchema = 1;

// A value as a view shows it: a number, or text already in UTF-8.
using Value = std::variant<std::int64_t, std::string>;

struct Column {
  int column;
  std::string_view name;
  Value value;
};

enum class Source { Ring, History };

// Every column of a session, in the views' order. The ring's begin with its
// slot; the history's with the entry's number and its stamp instead. The
// start and end columns hold the host's own MM-DD-YY HH:MM, as the JSON has
// always had them; with `isoTimes` (CSV, which spreadsheets read), ISO 8601
// local times where the host's are dates of the calendar.
std::vector<Column> sessionColumns(const query::Session& s, Source source, bool isoTimes = false);

// The columns as JSON, and what a web page wants beside the codes: ISO 8601
// times and booleans; with room for `moreMembers` that the caller adds.
Json sessionJson(const query::Session& s, Source source, std::size_t moreMembers = 0);

Json jsonOf(const Value& v);
std::string textOf(const Value& v);

// A line of CSV as RFC 4180 quotes it, CR LF at its end. Numbers are
// written as they are. A text that a spreadsheet would take for a formula
// (one that begins with =, +, -, @, a tab or a CR: "=HYPERLINK(...)",
// "@SUM(1+1)", "+cmd|...") gets a ' in front, which makes it plain text
// there; with `raw`, every text is written as it stands, for programs.
std::string csvLine(const std::vector<Value>& cells, bool raw = false);

std::string userOf(const record::SessionRecord& r);

// The filter as a JSON object (null for what it leaves open), and in words
// for the text ("" when it lets everything through).
Json filterJson(const query::Filter& filter);
std::string filterWords(const query::Filter& filter);

// The totals of a set of sessions, by kTotalFields' names; a ranked caller
// (`rank` counted from 1) with every sum of its row; the totals and best
// days of callerlog.dat's header block, callers and mail apart.
Json totalsJson(const query::Totals& t);
Json rankedJson(std::size_t rank, const query::Ranked& r);
Json blockJson(const record::StatsBlock& block);

// A JSON document as harvane-stats prints it.
void writeJsonDocument(const Json& j, std::FILE* out);

// A text table: a heading row, then the rows, each column as wide as its
// widest cell (counted in characters of UTF-8), `gap` spaces apart (two
// where headings of two words would read as two columns); figures
// right-aligned, words left-aligned, the last column unpadded.
struct TextTable {
  std::size_t gap = 1;
  std::vector<std::string> heads;
  std::vector<bool> figures;  // per column: right-aligned
  std::vector<std::vector<std::string>> rows;
  void write(std::FILE* out) const;
};

// The text listing of sessions, one line each, times as YYYY-MM-DD HH:MM.
// The history shows when the session was recorded where the ring shows its
// end.
void writeSessionsText(const std::vector<query::Session>& sessions, Source source, std::FILE* out);

}  // namespace harvane::views::parts
