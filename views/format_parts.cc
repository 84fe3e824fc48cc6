#include "views/format_parts.h"

#include <algorithm>
#include <array>

#include "views/calendar.h"
#include "views/cp437.h"

namespace harvane::views::parts {
namespace {

using record::Field;
using record::FieldType;
using record::SessionRecord;

std::string locationOf(const SessionRecord& r) { return cp437ToUtf8(record::textOf(r.location)); }
std::string hostStartText(const SessionRecord& r) { return record::hostDate(r.startDate) + " " + record::hostTime(r.startTime); }
std::string hostEndText(const SessionRecord& r) { return record::hostDate(r.endDate) + " " + record::hostTime(r.endTime); }

// The local time of a history entry.
std::int64_t recordedLocal(const record::HistoryStamp& stamp) {
  return std::int64_t{stamp.recordedAt} + stamp.utcOffset;
}

// Columns a view shows beside the stored fields, placed among them by
// `column` as the layout places its own.
struct Derived {
  std::string_view name;
  int column;
  Value (*value)(const Session& s);
};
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

std::string csvField(const std::string& text, bool raw) {
  if (!raw && !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
    return csvField("'" + text, true);
  }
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

std::vector<Column> sessionColumns(const Session& s, Source source) {
  std::vector<Column> columns;
  for (const auto& f : record::kSessionFields) {
    if (f.column > 0) columns.push_back({f.column, f.name, valueOf(s.record, f)});
  }
  for (const auto& d : kDerived) {
    if (source == Source::Ring || d.name != "slot") columns.push_back({d.column, d.name, d.value(s)});
  }
  std::sort(columns.begin(), columns.end(), [](const Column& a, const Column& b) { return a.column < b.column; });
  if (source == Source::History) {
    std::vector<Column> stamped;
    for (const auto& d : kStamped) stamped.push_back({0, d.name, d.value(s)});
    columns.insert(columns.begin(), stamped.begin(), stamped.end());
  }
  return columns;
}

Json sessionJson(const Session& s, Source source) {
  Json j = Json::object();
  for (const auto& c : sessionColumns(s, source)) j[std::string(c.name)] = jsonOf(c.value);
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
    line += text ? csvField(*text, raw) : textOf(cells[i]);
  }
  return line + "\r\n";
}

std::string padded(const std::string& utf8, std::size_t width) {
  std::size_t w = displayWidth(utf8);
  return w >= width ? utf8 : utf8 + std::string(width - w, ' ');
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

void writeSessionHeading(Source source, std::FILE* out) {
  if (source == Source::Ring) {
    std::fprintf(out, "%4s %-8s %-14s %-14s %s\n", "Node", "Kind", "Start", "End", "User");
  } else {
    std::fprintf(out, "%4s %-8s %-14s %-16s %s\n", "Node", "Kind", "Start", "Recorded", "User");
  }
  std::fprintf(out, "     %-25s %6s %5s %10s %5s %10s %4s %s\n", "Location", "Rate", "Down", "Bytes", "Up", "Bytes",
               "Msgs", "NC");
}

void writeSessionText(const Session& s, Source source, std::FILE* out) {
  const SessionRecord& r = s.record;
  if (source == Source::Ring) {
    std::fprintf(out, "%4d %-8s %-14s %-14s %s\n", r.node, record::kindName(r.kind).c_str(), hostStartText(r).c_str(),
                 hostEndText(r).c_str(), userOf(r).c_str());
  } else {
    std::string recorded = isoDateTime(recordedLocal(*s.stamp)).substr(0, 16);
    std::replace(recorded.begin(), recorded.end(), 'T', ' ');
    std::fprintf(out, "%4d %-8s %-14s %-16s %s\n", r.node, record::kindName(r.kind).c_str(), hostStartText(r).c_str(),
                 recorded.c_str(), userOf(r).c_str());
  }
  std::fprintf(out, "     %s %6d %5d %10d %5d %10d %4d %c%c\n", padded(locationOf(r), 25).c_str(), r.connectRate,
               r.downloads, r.downloadBytes, r.uploads, r.uploadBytes, r.messagesLeft, r.newUser ? 'N' : '-',
               r.chatUsed ? 'C' : '-');
}

}  // namespace harvane::views::parts
