/*
 * Writes query results as text, CSV or JSON. writeHistory reads and filters the history itself in
 * one pass, while writePeriods and writeTop take finished results and only format them. CSV and
 * JSON are handled first and return, so the end of each of these three functions is its text form.
 * JSON documents start with headJson's keys; text tables go through TextTable. The totals' columns
 * follow kTotalFields and the ranked callers' figures follow kRankedFields, so the order of those
 * lists is the order in the output.
 */
#include "views/query_view.h"

#include <algorithm>
#include <array>
#include <deque>

#include "query/calendar.h"
#include "views/cp437.h"
#include "views/format_parts.h"

namespace harvane::views {

// The sessions and their totals that the texts are made of.
using namespace query;

namespace {

using parts::Json;
using parts::Source;

// A table of totals, one row a label: the callers' and mail's rows of a
// window, or those of each period. `title` heads the labels.
parts::TextTable totalsTable(const char* title) {
  parts::TextTable table;
  table.gap = 2;
  table.heads = {title};
  table.figures = {false};
  for (const auto& f : kTotalFields) {
    table.heads.emplace_back(f.title);
    table.figures.push_back(true);
  }
  return table;
}

void addTotalsRow(parts::TextTable& table, const std::string& label, const Totals& t) {
  std::vector<std::string> row = {label};
  // Values are placed by position, so t.values must run in the order of kTotalFields, which made
  // the headings.
  for (std::int64_t v : t.values) row.push_back(std::to_string(v));
  table.rows.push_back(std::move(row));
}

Json kindTotalsJson(const KindTotals& t) {
  Json j = Json::object();
  j["callers"] = parts::totalsJson(t.callers);
  j["mail"] = parts::totalsJson(t.mail);
  return j;
}

// The keys every document begins with.
Json headJson(const QuerySource& source) {
  Json j = Json::object();
  j["schema"] = parts::kJsonSchema;
  j["file"] = source.path;
  j["source"] = source.history ? "history" : "ring";
  j["filter"] = parts::filterJson(source.filter);
  return j;
}

void writeWindowLine(const QuerySource& source, std::FILE* out) {
  if (source.filter.any()) std::fprintf(out, "Window: %s\n", parts::filterWords(source.filter).c_str());
}

// The replace handler matters because dump by default throws on text that is not UTF-8. An indent
// of -1 puts the value on one line.
std::string dump(const Json& j, int indent) { return j.dump(indent, ' ', false, Json::error_handler_t::replace); }

// A document too large to build whole in memory: the head's keys, then the
// sessions one by one, then the keys known only at the end.
class JsonSessions {
 public:
  // Writes at once, so the object must be made only when the head may go out. An object with keys
  // dumps with "\n}" at its end; with those two characters cut, the text can go on with the
  // sessions key. The head needs at least one key, or the comma would follow nothing.
  JsonSessions(const Json& head, std::FILE* out) : out_(out) {
    std::string text = dump(head, 2);
    text.resize(text.size() - 2);  // the closing "\n}"
    std::fprintf(out_, "%s,\n  \"sessions\": [", text.c_str());
  }
  void add(const Session& s) {
    // The comma goes before a session rather than after it, as the last one is not known while
    // they arrive.
    std::fprintf(out_, "%s\n    %s", first_ ? "" : ",", dump(parts::sessionJson(s, Source::History), -1).c_str());
    first_ = false;
  }
  void finish(const Json& tail) {
    // With no session added, the bracket closes where it opened, giving [].
    std::fputs(first_ ? "],\n" : "\n  ],\n", out_);
    std::string text = dump(tail, 2);
    // The tail needs a key too: an empty object dumps as {}, and skipping two characters would
    // drop the brace that closes the document.
    std::fprintf(out_, "%s\n", text.c_str() + 2);  // behind the opening "{\n"
  }

 private:
  std::FILE* out_;
  bool first_ = true;
};

std::vector<parts::Value> csvNames(Source source) {
  Session probe;
  // The stamp must be set, since the history's columns read it even when only the names are
  // wanted. Taking the names from sessionColumns keeps the header in step with the rows.
  probe.stamp = record::HistoryStamp{};
  std::vector<parts::Value> names;
  for (const auto& c : parts::sessionColumns(probe, source)) names.emplace_back(std::string(c.name));
  return names;
}

std::string csvRow(const Session& s, Source source, Form form) {
  std::vector<parts::Value> cells;
  for (const auto& c : parts::sessionColumns(s, source, true)) cells.push_back(c.value);
  return parts::csvLine(cells, form == Form::RawCsv);
}

}  // namespace

// The pass either streams matches to out or, with last, holds at most that many in kept. The count
// and the totals cover all matches in both cases, not just those shown. oldestFirst affects the
// text form alone.
stats::HistorySkipped writeHistory(platform::File& history, const QuerySource& source,
                                   std::optional<std::size_t> last, Form form, std::FILE* out, bool oldestFirst) {
  // Text puts the totals above the sessions, so it cannot stream; the default limit bounds what it
  // holds.
  if (form == Form::Text && !last) last = 20;
  KindTotals totals;
  std::uint64_t matched = 0;
  std::deque<Session> kept;
  std::optional<JsonSessions> json;
  // Must come before the read, as the callback writes into the open array.
  if (form == Form::Json && !last) json.emplace(headJson(source), out);
  if (isCsv(form)) std::fputs(parts::csvLine(csvNames(Source::History)).c_str(), out);
  const HistoryRead read = forEachHistorySession(history, source.filter, [&](const Session& s) {
    ++matched;
    totals.add(s.record);
    if (last) {
      // Without this return, a limit of 0 would equal the empty deque's size below and call
      // pop_front on it, which is undefined.
      if (*last == 0) return;
      if (kept.size() == *last) kept.pop_front();
      kept.push_back(s);
    } else if (json) {
      json->add(s);
    } else {
      std::fputs(csvRow(s, Source::History, form).c_str(), out);
    }
  });
  if (isCsv(form)) {
    // kept is empty when the rows were streamed, so nothing is written twice. The rows stay in the
    // order read.
    for (const Session& s : kept) std::fputs(csvRow(s, Source::History, form).c_str(), out);
    return read.skipped;
  }
  if (form == Form::Json) {
    if (!json) {
      json.emplace(headJson(source), out);
      for (const Session& s : kept) json->add(s);
    }
    Json tail = Json::object();
    // Counts all matches: 50 of them with a limit of 3 give 50 here beside 3 sessions.
    tail["sessionCount"] = matched;
    tail["entries"] = read.entries;
    tail["totals"] = kindTotalsJson(totals);
    json->finish(tail);
    return read.skipped;
  }
  std::fprintf(out, "%s: %llu entries", source.path.c_str(), static_cast<unsigned long long>(read.entries));
  if (source.filter.any()) {
    std::fprintf(out, ", %llu of them %s", static_cast<unsigned long long>(matched),
                 parts::filterWords(source.filter).c_str());
  }
  std::fputs("\n\n", out);
  // A kind that the filter leaves out would only add a row of zeros.
  parts::TextTable table = totalsTable("Totals");
  if (source.filter.kind != KindFilter::Mail) addTotalsRow(table, "Callers", totals.callers);
  if (source.filter.kind != KindFilter::Caller) addTotalsRow(table, "Mail", totals.mail);
  table.write(out);
  // No match, or a limit of 0, ends the text after the totals.
  if (kept.empty()) return read.skipped;
  // Newest first, as the ring's listing.
  std::vector<Session> shown(kept.begin(), kept.end());
  if (!oldestFirst) std::reverse(shown.begin(), shown.end());
  std::fprintf(out, "\nLast %zu sessions, %s first (flags: N new user, C chat)\n", shown.size(),
               oldestFirst ? "oldest" : "newest");
  parts::writeSessionsText(shown, Source::History, out);
  return read.skipped;
}

void writePeriods(const PeriodTable& table, const QuerySource& source, Form form, std::FILE* out) {
  const std::string word(periodWord(table.by));
  if (isCsv(form)) {
    std::vector<parts::Value> names = {"period"};
    for (const char* kind : {"caller", "mail"}) {
      for (const auto& f : kTotalFields) {
        std::string name(f.name);
        // Upper-cases the first letter to join the name to the kind: for "uploads", 117 - 97 + 65
        // is 85, 'U', which gives "callerUploads". The names must begin with a lower-case ASCII
        // letter.
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
        names.push_back(kind + name);
      }
    }
    std::fputs(parts::csvLine(names).c_str(), out);
    for (const auto& [key, row] : table.rows) {
      std::vector<parts::Value> cells = {periodName(table.by, key)};
      for (const Totals* t : {&row.callers, &row.mail}) {
        for (std::int64_t v : t->values) cells.emplace_back(v);
      }
      std::fputs(parts::csvLine(cells, form == Form::RawCsv).c_str(), out);
    }
    return;
  }
  if (form == Form::Json) {
    Json j = headJson(source);
    j["by"] = word;
    Json periods = Json::array();
    for (const auto& [key, row] : table.rows) {
      Json p = Json::object();
      p["period"] = periodName(table.by, key);
      // An hour of the day has no date of its own, so its key is given instead of a start.
      if (table.by == Period::Hour) {
        p["hour"] = key;
      } else {
        p["start"] = isoDate(periodStart(table.by, key));
      }
      p["callers"] = parts::totalsJson(row.callers);
      p["mail"] = parts::totalsJson(row.mail);
      periods.push_back(p);
    }
    j["periods"] = periods;
    // Given even when 0; the text form mentions it only above 0, and the CSV has no place for it.
    j["undated"] = table.undated;
    parts::writeJsonDocument(j, out);
    return;
  }
  std::fprintf(out, "%s: sessions by %s%s, %zu %s%s\n", source.path.c_str(), word.c_str(),
               table.by == Period::Hour ? " of day" : "", table.rows.size(), word.c_str(),
               table.rows.size() == 1 ? "" : "s");
  writeWindowLine(source, out);
  if (table.undated > 0) {
    std::fprintf(out, "%llu %s left out: %s start is not a date and time of the calendar\n",
                 static_cast<unsigned long long>(table.undated), table.undated == 1 ? "session" : "sessions",
                 table.undated == 1 ? "its" : "their");
  }
  for (const bool callers : {true, false}) {
    // A kind that the filter leaves out would only add a table of zeros.
    if (source.filter.kind == (callers ? KindFilter::Mail : KindFilter::Caller)) continue;
    std::fputc('\n', out);
    parts::TextTable text = totalsTable(callers ? "Callers" : "Mail");
    for (const auto& [key, row] : table.rows) addTotalsRow(text, periodName(table.by, key), callers ? row.callers : row.mail);
    text.write(out);
  }
}

namespace {

struct RankedField {
  std::string_view name;
  std::string_view title;
  std::int64_t Ranked::*member;
};
constexpr std::array<RankedField, 6> kRankedFields = {{
    {"calls", "Calls", &Ranked::calls},
    {"uploads", "Up", &Ranked::uploads},
    {"uploadBytes", "Up bytes", &Ranked::uploadBytes},
    {"downloads", "Down", &Ranked::downloads},
    {"downloadBytes", "Down bytes", &Ranked::downloadBytes},
    {"messages", "Msgs", &Ranked::messages},
}};

}  // namespace

Json parts::totalsJson(const Totals& t) {
  // Room for what the displays put beside its counts of bytes: a JSON
  // object that grows copies every member it holds.
  Json j = objectFor(kTotalCount + 2);
  for (std::size_t i = 0; i < kTotalCount; ++i) j[std::string(kTotalFields[i].name)] = t.values[i];
  return j;
}

Json parts::rankedJson(std::size_t rank, const Ranked& r) {
  Json c = Json::object();
  c["rank"] = rank;
  c["userName"] = cp437ToUtf8(r.userName);
  for (const auto& f : kRankedFields) c[std::string(f.name)] = r.*f.member;
  return c;
}

// Expects ranked already sorted and cut to size: a caller's rank is its place in the vector, so
// ties still get different numbers, and top is only reported.
void writeTop(const std::vector<Ranked>& ranked, Rank rank, std::size_t top, const QuerySource& source, Form form,
              std::FILE* out) {
  const std::string word(rankWord(rank));
  if (isCsv(form)) {
    std::vector<parts::Value> names = {"rank", "userName"};
    for (const auto& f : kRankedFields) names.emplace_back(std::string(f.name));
    std::fputs(parts::csvLine(names).c_str(), out);
    for (std::size_t i = 0; i < ranked.size(); ++i) {
      std::vector<parts::Value> cells = {static_cast<std::int64_t>(i + 1), cp437ToUtf8(ranked[i].userName)};
      for (const auto& f : kRankedFields) cells.emplace_back(ranked[i].*f.member);
      std::fputs(parts::csvLine(cells, form == Form::RawCsv).c_str(), out);
    }
    return;
  }
  if (form == Form::Json) {
    Json j = headJson(source);
    // The measure by which the callers were ranked; inside a caller's object, "rank" is the number
    // of its place.
    j["rank"] = word;
    j["top"] = top;
    Json callers = Json::array();
    for (std::size_t i = 0; i < ranked.size(); ++i) callers.push_back(parts::rankedJson(i + 1, ranked[i]));
    j["callers"] = callers;
    parts::writeJsonDocument(j, out);
    return;
  }
  // Both numbers are shown because ranked may hold fewer callers than top.
  std::fprintf(out, "%s: the top %zu callers by %s (ties in name order), %zu shown\n", source.path.c_str(), top,
               word.c_str(), ranked.size());
  writeWindowLine(source, out);
  std::fputc('\n', out);
  parts::TextTable table;
  table.gap = 2;
  table.heads = {"Rank", "User"};
  table.figures = {true, false};
  for (const auto& f : kRankedFields) {
    table.heads.emplace_back(f.title);
    table.figures.push_back(true);
  }
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    std::vector<std::string> row = {std::to_string(i + 1), cp437ToUtf8(ranked[i].userName)};
    for (const auto& f : kRankedFields) row.push_back(std::to_string(ranked[i].*f.member));
    table.rows.push_back(std::move(row));
  }
  table.write(out);
}

}  // namespace harvane::views
