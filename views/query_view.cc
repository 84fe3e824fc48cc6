#include "views/query_view.h"

#include <array>
#include <deque>

#include "views/calendar.h"
#include "views/cp437.h"
#include "views/format_parts.h"

namespace harvane::views {
namespace {

using parts::Json;
using parts::Source;

constexpr std::array<int, kTotalCount> kTotalWidths = {9, 6, 7, 6, 14, 6, 14, 6};

// A column of a text table, `width` wide with the space that parts it from
// the one before: a figure that outgrows it (the sums of a long history, a
// damaged entry's) pushes the line on rather than running into its
// neighbour.
void writeCell(const std::string& text, int width, std::FILE* out) {
  std::fprintf(out, " %*s", width - 1, text.c_str());
}

void writeTotalsHeading(const char* title, std::FILE* out) {
  std::fprintf(out, "%-11s", title);
  for (std::size_t i = 0; i < kTotalCount; ++i) writeCell(std::string(kTotalFields[i].title), kTotalWidths[i], out);
  std::fputc('\n', out);
}

void writeTotalsRow(const std::string& label, const Totals& t, std::FILE* out) {
  std::fprintf(out, "%-11s", label.c_str());
  for (std::size_t i = 0; i < kTotalCount; ++i) writeCell(std::to_string(t.values[i]), kTotalWidths[i], out);
  std::fputc('\n', out);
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

std::string dump(const Json& j, int indent) { return j.dump(indent, ' ', false, Json::error_handler_t::replace); }

// A document too large to build whole in memory: the head's keys, then the
// sessions one by one, then the keys known only at the end.
class JsonSessions {
 public:
  JsonSessions(const Json& head, std::FILE* out) : out_(out) {
    std::string text = dump(head, 2);
    text.resize(text.size() - 2);  // the closing "\n}"
    std::fprintf(out_, "%s,\n  \"sessions\": [", text.c_str());
  }
  void add(const Session& s) {
    std::fprintf(out_, "%s\n    %s", first_ ? "" : ",", dump(parts::sessionJson(s, Source::History), -1).c_str());
    first_ = false;
  }
  void finish(const Json& tail) {
    std::fputs(first_ ? "],\n" : "\n  ],\n", out_);
    std::string text = dump(tail, 2);
    std::fprintf(out_, "%s\n", text.c_str() + 2);  // behind the opening "{\n"
  }

 private:
  std::FILE* out_;
  bool first_ = true;
};

std::vector<parts::Value> csvNames(Source source) {
  Session probe;
  probe.stamp = record::HistoryStamp{};
  std::vector<parts::Value> names;
  for (const auto& c : parts::sessionColumns(probe, source)) names.emplace_back(std::string(c.name));
  return names;
}

std::string csvRow(const Session& s, Source source, Form form) {
  std::vector<parts::Value> cells;
  for (const auto& c : parts::sessionColumns(s, source)) cells.push_back(c.value);
  return parts::csvLine(cells, form == Form::RawCsv);
}

}  // namespace

stats::HistorySkipped writeHistory(platform::File& history, const QuerySource& source,
                                   std::optional<std::size_t> last, Form form, std::FILE* out) {
  if (form == Form::Text && !last) last = 20;
  KindTotals totals;
  std::uint64_t matched = 0;
  std::deque<Session> kept;
  std::optional<JsonSessions> json;
  if (form == Form::Json && !last) json.emplace(headJson(source), out);
  if (isCsv(form)) std::fputs(parts::csvLine(csvNames(Source::History)).c_str(), out);
  const HistoryRead read = forEachHistorySession(history, source.filter, [&](const Session& s) {
    ++matched;
    totals.add(s.record);
    if (last) {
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
    for (const Session& s : kept) std::fputs(csvRow(s, Source::History, form).c_str(), out);
    return read.skipped;
  }
  if (form == Form::Json) {
    if (!json) {
      json.emplace(headJson(source), out);
      for (const Session& s : kept) json->add(s);
    }
    Json tail = Json::object();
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
  writeTotalsHeading("Totals", out);
  writeTotalsRow("Callers", totals.callers, out);
  writeTotalsRow("Mail", totals.mail, out);
  if (kept.empty()) return read.skipped;
  std::fprintf(out, "\nLast %zu sessions, in the order recorded (flags: N new user, C chat)\n", kept.size());
  parts::writeSessionHeading(Source::History, out);
  for (const Session& s : kept) parts::writeSessionText(s, Source::History, out);
  return read.skipped;
}

void writePeriods(const PeriodTable& table, const QuerySource& source, Form form, std::FILE* out) {
  const std::string word(periodWord(table.by));
  if (isCsv(form)) {
    std::vector<parts::Value> names = {"period"};
    for (const char* kind : {"caller", "mail"}) {
      for (const auto& f : kTotalFields) {
        std::string name(f.name);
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
    j["undated"] = table.undated;
    parts::writeJsonDocument(j, out);
    return;
  }
  std::fprintf(out, "%s: sessions by %s%s, %zu %s%s\n", source.path.c_str(), word.c_str(),
               table.by == Period::Hour ? " of day" : "", table.rows.size(), word.c_str(),
               table.rows.size() == 1 ? "" : "s");
  writeWindowLine(source, out);
  if (table.undated > 0) {
    std::fprintf(out, "%llu sessions left out: their start is not a date and time of the calendar\n",
                 static_cast<unsigned long long>(table.undated));
  }
  for (const bool callers : {true, false}) {
    std::fputc('\n', out);
    writeTotalsHeading(callers ? "Callers" : "Mail", out);
    for (const auto& [key, row] : table.rows) {
      writeTotalsRow(periodName(table.by, key), callers ? row.callers : row.mail, out);
    }
  }
}

namespace {

struct RankedField {
  std::string_view name;
  std::string_view title;
  int width;
  std::int64_t Ranked::*member;
};
constexpr std::array<RankedField, 6> kRankedFields = {{
    {"calls", "Calls", 6, &Ranked::calls},
    {"uploads", "Up", 6, &Ranked::uploads},
    {"uploadBytes", "Up bytes", 12, &Ranked::uploadBytes},
    {"downloads", "Down", 6, &Ranked::downloads},
    {"downloadBytes", "Down bytes", 12, &Ranked::downloadBytes},
    {"messages", "Msgs", 6, &Ranked::messages},
}};

}  // namespace

Json parts::totalsJson(const Totals& t) {
  Json j = Json::object();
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
    j["rank"] = word;
    j["top"] = top;
    Json callers = Json::array();
    for (std::size_t i = 0; i < ranked.size(); ++i) callers.push_back(parts::rankedJson(i + 1, ranked[i]));
    j["callers"] = callers;
    parts::writeJsonDocument(j, out);
    return;
  }
  std::fprintf(out, "%s: the top %zu callers by %s (ties in name order), %zu shown\n", source.path.c_str(), top,
               word.c_str(), ranked.size());
  writeWindowLine(source, out);
  std::fprintf(out, "\n%4s %s", "Rank", parts::padded("User", 25).c_str());
  for (const auto& f : kRankedFields) writeCell(std::string(f.title), f.width, out);
  std::fputc('\n', out);
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    std::fprintf(out, "%4zu %s", i + 1, parts::padded(cp437ToUtf8(ranked[i].userName), 25).c_str());
    for (const auto& f : kRankedFields) writeCell(std::to_string(ranked[i].*f.member), f.width, out);
    std::fputc('\n', out);
  }
}

}  // namespace harvane::views
