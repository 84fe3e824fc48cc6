// The text, JSON and CSV forms of callerlog.dat.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <variant>

#include "views/cp437.h"
#include "views/stats_view.h"

namespace harvane::views {
namespace {

using record::DailyPeaks;
using record::DailyTotals;
using record::Field;
using record::FieldType;
using record::PeakEntry;
using record::SessionRecord;
using Json = nlohmann::ordered_json;

std::string user(const SessionRecord& r) { return cp437ToUtf8(record::textOf(r.userName)); }
std::string location(const SessionRecord& r) { return cp437ToUtf8(record::textOf(r.location)); }
std::string slotStart(const SessionRecord& r) { return record::hostDate(r.startDate) + " " + record::hostTime(r.startTime); }
std::string slotEnd(const SessionRecord& r) { return record::hostDate(r.endDate) + " " + record::hostTime(r.endTime); }

// A value as a view shows it: a number, or text already in UTF-8.
using Value = std::variant<std::int64_t, std::string>;

// Columns a view shows beside the stored fields, placed among them by
// `column` as the layout places its own.
struct Derived {
  std::string_view name;
  int column;
  Value (*value)(std::int32_t slot, const SessionRecord& r);
};
constexpr std::array<Derived, 4> kDerived = {{
    {"slot", 1, [](std::int32_t slot, const SessionRecord&) -> Value { return slot; }},
    {"kindName", 4, [](std::int32_t, const SessionRecord& r) -> Value { return record::kindName(r.kind); }},
    {"start", 7, [](std::int32_t, const SessionRecord& r) -> Value { return slotStart(r); }},
    {"end", 8, [](std::int32_t, const SessionRecord& r) -> Value { return slotEnd(r); }},
}};

template <class R>
Value valueOf(const R& r, const Field<R>& f) {
  if (f.type == FieldType::Text) return cp437ToUtf8(record::textOf(r, f));
  return record::integerOf(r, f);
}

struct Column {
  int column;
  std::string_view name;
  Value value;
};

// Every column of a session, in the views' order.
std::vector<Column> sessionColumns(std::int32_t slot, const SessionRecord& r) {
  std::vector<Column> columns;
  for (const auto& f : record::kSessionFields) {
    if (f.column > 0) columns.push_back({f.column, f.name, valueOf(r, f)});
  }
  for (const auto& d : kDerived) columns.push_back({d.column, d.name, d.value(slot, r)});
  std::sort(columns.begin(), columns.end(), [](const Column& a, const Column& b) { return a.column < b.column; });
  return columns;
}

Json jsonOf(const Value& v) {
  return std::visit([](const auto& x) { return Json(x); }, v);
}

std::string textOf(const Value& v) {
  if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
  return std::get<std::string>(v);
}

// Every field of a record in layout order, and the calendar date of its label.
template <class R, std::size_t N>
Json recordJson(const R& r, const std::array<Field<R>, N>& fields, bool dated) {
  Json j = Json::object();
  for (const auto& f : fields) j[std::string(f.name)] = jsonOf(valueOf(r, f));
  auto date = calendarDate(r.dateLabel);
  j["date"] = dated && date ? Json(*date) : Json(nullptr);
  return j;
}

Json totalsJson(const DailyTotals& t) { return recordJson(t, record::kTotalsFields, t.stamp != 0); }

Json sessionJson(std::int32_t slot, const SessionRecord& r) {
  Json s = Json::object();
  for (const auto& c : sessionColumns(slot, r)) s[std::string(c.name)] = jsonOf(c.value);
  return s;
}

std::string padded(const std::string& utf8, std::size_t width) {
  std::size_t w = displayWidth(utf8);
  return w >= width ? utf8 : utf8 + std::string(width - w, ' ');
}

// A CSV field as RFC 4180 quotes it.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string csvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += csvField(fields[i]);
  }
  return line + "\r\n";
}

std::string dateOr(const record::DateLabel& label, const char* none) {
  auto date = calendarDate(label);
  return date ? *date : none;
}

std::vector<std::int32_t> limited(std::vector<std::int32_t> order, std::optional<std::size_t> last) {
  if (last && order.size() > *last) order.resize(*last);
  return order;
}

// How the totals' field that a best day belongs to is titled for people.
std::string_view titleOf(std::int32_t DailyTotals::*total) {
  for (const auto& f : record::kTotalsFields) {
    if (f.member == record::Member<DailyTotals>(total)) return f.meaning;
  }
  return {};
}

void writeTotals(std::FILE* out, const char* title, const DailyTotals& today, const DailyTotals& previous,
                 const DailyPeaks& peaks) {
  std::fprintf(out, "%-16s%12s %12s %12s\n", title, "today", "previous day", "best day");
  std::fprintf(out, "%16s%12s %12s\n", "", today.stamp ? dateOr(today.dateLabel, "?").c_str() : "-",
               previous.stamp ? dateOr(previous.dateLabel, "?").c_str() : "-");
  for (const auto& f : record::kPeakFields) {
    const PeakEntry& best = peaks.*f.entry;
    std::fprintf(out, "  %-14s%12d %12d %12d", std::string(titleOf(f.total)).c_str(), today.*f.total,
                 previous.*f.total, best.value);
    if (best.value != 0) std::fprintf(out, "  on %s", dateOr(best.dateLabel, "?").c_str());
    std::fputc('\n', out);
  }
}

}  // namespace

void writeText(const stats::StatsFile& file, std::size_t last, std::FILE* out) {
  std::vector<std::int32_t> all = file.newestFirst();
  const auto& b = file.block;
  std::fprintf(out, "%s: %lld slots, %zu sessions\n\n", file.path.c_str(),
               static_cast<long long>(b.header.lastSlot) + 1, all.size());
  writeTotals(out, "Callers", b.callersToday, b.callersPreviousDay, b.callerPeaks);
  std::fputc('\n', out);
  writeTotals(out, "Mail", b.mailToday, b.mailPreviousDay, b.mailPeaks);
  std::vector<std::int32_t> shown = limited(all, last);
  if (shown.empty()) return;
  std::fprintf(out, "\nLast %zu sessions, newest first (flags: N new user, C chat)\n", shown.size());
  std::fprintf(out, "%4s %-8s %-14s %-14s %s\n", "Node", "Kind", "Start", "End", "User");
  std::fprintf(out, "     %-25s %6s %5s %10s %5s %10s %4s %s\n", "Location", "Rate", "Down", "Bytes", "Up",
               "Bytes", "Msgs", "NC");
  for (std::int32_t slot : shown) {
    SessionRecord r = file.session(slot);
    std::fprintf(out, "%4d %-8s %-14s %-14s %s\n", r.node, record::kindName(r.kind).c_str(), slotStart(r).c_str(),
                 slotEnd(r).c_str(), user(r).c_str());
    std::fprintf(out, "     %s %6d %5d %10d %5d %10d %4d %c%c\n", padded(location(r), 25).c_str(), r.connectRate,
                 r.downloads, r.downloadBytes, r.uploads, r.uploadBytes, r.messagesLeft, r.newUser ? 'N' : '-',
                 r.chatUsed ? 'C' : '-');
  }
}

void writeJson(const stats::StatsFile& file, std::optional<std::size_t> last, std::FILE* out) {
  std::vector<std::int32_t> all = file.newestFirst();
  const auto& b = file.block;
  Json j;
  // A path is bytes to the system; one that is not UTF-8 is shown with
  // replacement characters rather than making the document invalid.
  j["file"] = file.path;
  Json header = Json::object();
  for (const auto& f : record::kHeaderFields) header[std::string(f.name)] = record::integerOf(b.header, f);
  j["header"] = header;
  j["slots"] = static_cast<std::int64_t>(b.header.lastSlot) + 1;
  j["sessionCount"] = all.size();
  for (const auto& part : record::kTotalsParts) j[std::string(part.group)][std::string(part.day)] = totalsJson(b.*part.member);
  for (const auto& part : record::kPeaksParts) {
    Json peaks = Json::object();
    for (const auto& peak : record::kPeakFields) {
      peaks[std::string(peak.name)] = recordJson((b.*part.member).*peak.entry, record::kPeakEntryFields, true);
    }
    j[std::string(part.group)][std::string(part.day)] = peaks;
  }
  Json sessions = Json::array();
  for (std::int32_t slot : limited(all, last)) sessions.push_back(sessionJson(slot, file.session(slot)));
  j["sessions"] = sessions;
  std::fprintf(out, "%s\n", j.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
}

std::string sessionEventJson(std::int32_t slot, const SessionRecord& r, const record::StatsBlock& block) {
  Json j = sessionJson(slot, r);
  for (const auto& part : record::kTotalsParts) {
    if (part.day == "today") j[std::string(part.group)][std::string(part.day)] = totalsJson(block.*part.member);
  }
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void writeCsv(const stats::StatsFile& file, std::optional<std::size_t> last, std::FILE* out) {
  std::vector<std::int32_t> order = limited(file.newestFirst(), last);
  std::vector<std::string> names;
  for (const auto& c : sessionColumns(0, SessionRecord{})) names.emplace_back(c.name);
  std::fputs(csvLine(names).c_str(), out);
  for (std::int32_t slot : order) {
    std::vector<std::string> fields;
    for (const auto& c : sessionColumns(slot, file.session(slot))) fields.push_back(textOf(c.value));
    std::fputs(csvLine(fields).c_str(), out);
  }
}

}  // namespace harvane::views
