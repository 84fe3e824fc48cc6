/*
 * Turns a logged session into named cells and renders cells as JSON, CSV or aligned text.
 * sessionColumns merges the stored fields with the derived ones and orders them by column number;
 * sessionJson builds on that list, and callers can pass its values to csvLine. writeSessionsText
 * goes another way: it reads the record directly and lays out a fixed choice of cells through
 * TextTable. Nothing here keeps state between calls.
 */
#include "views/format_parts.h"

#include <algorithm>
#include <array>

#include "query/calendar.h"
#include "views/cp437.h"

namespace harvane::views::parts {

using query::Filter;
using query::KindFilter;
using query::Session;
using query::hostEnd;
using query::hostStart;
using query::isoDate;
using query::isoDateTime;

namespace {

using record::Field;
using record::FieldType;
using record::SessionRecord;

std::string locationOf(const SessionRecord& r) { return cp437ToUtf8(record::textOf(r.location)); }
std::string hostStartText(const SessionRecord& r) { return record::hostDate(r.startDate) + " " + record::hostTime(r.startTime); }
std::string hostEndText(const SessionRecord& r) { return record::hostDate(r.endDate) + " " + record::hostTime(r.endTime); }

// The local time of a history entry.
std::int64_t recordedLocal(const record::HistoryStamp& stamp) {
  // Widened before the addition, so the sum is formed in 64 bits whatever the width of the stamp's
  // fields.
  return std::int64_t{stamp.recordedAt} + stamp.utcOffset;
}

// Columns a view shows beside the stored fields, placed among them by
// `column` as the layout places its own.
struct Derived {
  std::string_view name;
  int column;
  Value (*value)(const Session& s);
};
// sessionColumns picks out "slot", "start" and "end" by these names, so renaming one here must be
// matched there.
constexpr std::array<Derived, 4> kDerived = {{
    {"slot", 1, [](const Session& s) -> Value { return s.index; }},
    {"kindName", 4, [](const Session& s) -> Value { return record::kindName(s.record.kind); }},
    {"start", 7, [](const Session& s) -> Value { return hostStartText(s.record); }},
    {"end", 8, [](const Session& s) -> Value { return hostEndText(s.record); }},
}};

// The history's columns in front of the session's, where the ring has its
// slot.
struct Stamped {
  std::string_view name;
  Value (*value)(const Session& s);
};
// Three of these read s.stamp without a check: a session shown as history must carry its stamp.
constexpr std::array<Stamped, 4> kStamped = {{
    {"entry", [](const Session& s) -> Value { return s.index; }},
    {"recorded", [](const Session& s) -> Value { return isoDateTime(recordedLocal(*s.stamp), s.stamp->utcOffset); }},
    {"recordedAt", [](const Session& s) -> Value { return std::int64_t{s.stamp->recordedAt}; }},
    {"utcOffset", [](const Session& s) -> Value { return std::int64_t{s.stamp->utcOffset}; }},
}};

template <class R>
Value valueOf(const R& r, const Field<R>& f) {
  if (f.type == FieldType::Text) return cp437ToUtf8(record::textOf(r, f));
  return record::integerOf(r, f);
}

// The ' is added first and the result goes through again with raw set, so that it is quoted like
// other text: =a,"b" becomes '=a,"b" and then "'=a,""b""".
std::string csvField(const std::string& text, bool raw) {
  if (!raw && !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
    return csvField("'" + text, true);
  }
  // An empty text stays an empty cell without quotes; a tab alone needs none either.
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

Json isoOrNull(const std::optional<std::int64_t>& local) { return local ? Json(isoDateTime(*local)) : Json(nullptr); }

}  // namespace

std::vector<Column> sessionColumns(const Session& s, Source source, bool isoTimes) {
  std::vector<Column> columns;
  for (const auto& f : record::kSessionFields) {
    // A column number of zero or less keeps a stored field out of the views.
    if (f.column > 0) columns.push_back({f.column, f.name, valueOf(s.record, f)});
  }
  for (const auto& d : kDerived) {
    if (source == Source::History && d.name == "slot") continue;
    Value value = d.value(s);
    if (isoTimes && (d.name == "start" || d.name == "end")) {
      const auto local = d.name == "start" ? hostStart(s.record) : hostEnd(s.record);
      // Without a calendar time, the host's own text from d.value stays in place.
      if (local) value = isoDateTime(*local);
    }
    columns.push_back({d.column, d.name, std::move(value)});
  }
  // std::sort does not keep the order of equal elements, so stored and derived columns need
  // distinct numbers for a fixed order.
  std::sort(columns.begin(), columns.end(), [](const Column& a, const Column& b) { return a.column < b.column; });
  if (source == Source::History) {
    std::vector<Column> stamped;
    // Added after the sort because all have column 0, and sorting equal numbers could shuffle
    // them.
    for (const auto& d : kStamped) stamped.push_back({0, d.name, d.value(s)});
    columns.insert(columns.begin(), stamped.begin(), stamped.end());
  }
  return columns;
}

Json objectFor(std::size_t members) {
  Json j = Json::object();
  j.get_ref<Json::object_t&>().reserve(members);
  return j;
}

Json sessionJson(const Session& s, Source source, std::size_t moreMembers) {
  const std::vector<Column> columns = sessionColumns(s, source);
  // The 4 stands for the keys added below the loop, startedAt to usedChat; a further key there
  // should raise it.
  Json j = objectFor(columns.size() + 4 + moreMembers);
  for (const auto& c : columns) j[std::string(c.name)] = jsonOf(c.value);
  j["startedAt"] = isoOrNull(hostStart(s.record));
  j["endedAt"] = isoOrNull(hostEnd(s.record));
  j["isNewUser"] = s.record.newUser != 0;
  j["usedChat"] = s.record.chatUsed != 0;
  return j;
}

Json jsonOf(const Value& v) {
  return std::visit([](const auto& x) { return Json(x); }, v);
}

std::string textOf(const Value& v) {
  if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
  return std::get<std::string>(v);
}

std::string csvLine(const std::vector<Value>& cells, bool raw) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += ',';
    const auto* text = std::get_if<std::string>(&cells[i]);
    // The cell's type decides, not its look: the number -5 is written as -5, the text "-5" as '-5
    // unless raw is set.
    line += text ? csvField(*text, raw) : textOf(cells[i]);
  }
  return line + "\r\n";
}

std::string userOf(const SessionRecord& r) { return cp437ToUtf8(record::textOf(r.userName)); }

namespace {

std::string_view kindWord(KindFilter kind) {
  return kind == KindFilter::Caller ? "caller" : kind == KindFilter::Mail ? "mail" : "";
}

}  // namespace

Json filterJson(const Filter& filter) {
  Json j = Json::object();
  j["since"] = filter.since ? Json(isoDate(*filter.since)) : Json(nullptr);
  j["until"] = filter.until ? Json(isoDate(*filter.until)) : Json(nullptr);
  j["node"] = filter.node ? Json(*filter.node) : Json(nullptr);
  j["kind"] = filter.kind != KindFilter::Any ? Json(kindWord(filter.kind)) : Json(nullptr);
  return j;
}

std::string filterWords(const Filter& filter) {
  std::vector<std::string> words;
  if (filter.since) words.push_back("since " + isoDate(*filter.since));
  if (filter.until) words.push_back("until " + isoDate(*filter.until));
  if (filter.node) words.push_back("node " + std::to_string(*filter.node));
  if (filter.kind != KindFilter::Any) words.push_back("kind " + std::string(kindWord(filter.kind)));
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : ", ") + w;
  return out;
}

void writeJsonDocument(const Json& j, std::FILE* out) {
  // Paths are bytes to the system: one that is not UTF-8 is shown with
  // replacement characters rather than making the document invalid.
  std::fprintf(out, "%s\n", j.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
}

// Works in two passes, since a column's width is known only after the headings and all rows have
// been measured; the number of columns measured is that of heads.
void TextTable::write(std::FILE* out) const {
  std::vector<std::size_t> widths(heads.size());
  auto widen = [&](const std::vector<std::string>& row) {
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], displayWidth(row[i]));
  };
  widen(heads);
  for (const auto& row : rows) widen(row);
  auto line = [&](const std::vector<std::string>& row) {
    std::string text;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) text += std::string(gap, ' ');
      // Widths are unsigned, so min keeps the difference from wrapping. In a column 5 wide, the
      // figure "123" gets a pad of 2, which goes in front of it.
      const std::size_t pad = widths[i] - std::min(widths[i], displayWidth(row[i]));
      if (i < figures.size() && figures[i]) {
        text += std::string(pad, ' ') + row[i];
      } else {
        // An empty last cell still has the gap and earlier padding before it, which the loop below
        // trims.
        text += i + 1 == row.size() ? row[i] : row[i] + std::string(pad, ' ');
      }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::fprintf(out, "%s\n", text.c_str());
  };
  line(heads);
  for (const auto& row : rows) line(row);
}

namespace {

// "2026-12-22 08:45" for local seconds; the host's own text for a time
// that is not one of the calendar.
std::string minuteText(const std::optional<std::int64_t>& local, const std::string& host) {
  if (!local) return host;
  // The first 16 characters end at the minutes: 2026-12-22T08:45:30 is cut to 2026-12-22T08:45,
  // then the T becomes a space.
  std::string text = isoDateTime(*local).substr(0, 16);
  std::replace(text.begin(), text.end(), 'T', ' ');
  return text;
}

}  // namespace

void writeSessionsText(const std::vector<Session>& sessions, Source source, std::FILE* out) {
  TextTable table;
  table.heads = {"Node", "Kind", "Start", source == Source::Ring ? "End" : "Recorded", "User", "Rate", "Down",
                 "Bytes", "Up", "Bytes", "Msgs", "NC", "Location"};
  // One entry a column: heads, figures and the cells pushed below must agree in order and number,
  // 13 of each.
  table.figures = {true, false, false, false, false, true, true, true, true, true, true, false, false};
  for (const Session& s : sessions) {
    const SessionRecord& r = s.record;
    // The ring falls back to the host's own text for an end that is not of the calendar.
    const std::string last = source == Source::Ring ? minuteText(hostEnd(r), hostEndText(r))
                                                    : minuteText(recordedLocal(*s.stamp), "");
    // The flags take one place each, so a new user who did not chat shows as "N-".
    table.rows.push_back({std::to_string(r.node), record::kindName(r.kind), minuteText(hostStart(r), hostStartText(r)),
                          last, userOf(r), std::to_string(r.connectRate), std::to_string(r.downloads),
                          std::to_string(r.downloadBytes), std::to_string(r.uploads), std::to_string(r.uploadBytes),
                          std::to_string(r.messagesLeft), std::string{r.newUser ? 'N' : '-', r.chatUsed ? 'C' : '-'},
                          locationOf(r)});
  }
  table.write(out);
}

}  // namespace harvane::views::parts
