// The text, JSON and CSV forms of callerlog.dat.
#include <nlohmann/json.hpp>

#include <array>
#include <cstring>
#include <iterator>

#include "tools/cp437.h"
#include "tools/stats_view.h"

namespace harvane::tools {
namespace {

using stats::DailyPeaks;
using stats::DailyTotals;
using stats::PeakEntry;

// Names are stored in code page 437, so they are converted here once for all three forms: byte
// 0x99 becomes the two UTF-8 bytes of Ö. The JSON form depends on it, because nlohmann's dump
// throws on text that is not valid UTF-8.
std::string user(const session::SessionRecord& r) { return cp437ToUtf8(session::textOf(r.userName)); }
std::string location(const session::SessionRecord& r) { return cp437ToUtf8(session::textOf(r.location)); }

// Pads by display columns because printf's width counts bytes: "JÖRG" has five bytes but four
// columns, so a width of 6 must add two spaces. Text already at or over the width comes back uncut
// and pushes the rest of its line to the right.
std::string padded(const std::string& utf8, std::size_t width) {
  std::size_t w = displayWidth(utf8);
  return w >= width ? utf8 : utf8 + std::string(width - w, ' ');
}

// A CSV field as RFC 4180 quotes it.
std::string csvField(const std::string& text) {
  // Plain text, the empty string included, goes out without quotes.
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    // A quote inside the field is doubled: SMITH, "JJ" is written as "SMITH, ""JJ""".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A label that fills its whole array has no terminating zero, so the length is bounded by the
// array's size and not left to strlen.
std::string labelText(const stats::DateLabel& label) {
  return cp437ToUtf8(std::string_view(label.data(), ::strnlen(label.data(), label.size())));
}

// Quotes each field and sets the commas between them. The line end is left to the caller.
std::string joined(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += csvField(fields[i]);
  }
  return line;
}

// Returns a string by value, so a caller that passes its c_str() to fprintf must do so within the
// same statement.
std::string dateOr(const stats::DateLabel& label, const char* none) {
  auto date = calendarDate(label);
  return date ? *date : none;
}

// Cuts from the back: given slots newest first, it keeps the newest ones. No limit keeps them all,
// 0 keeps none, and a limit above the size changes nothing.
std::vector<std::int32_t> limited(std::vector<std::int32_t> order, std::optional<std::size_t> last) {
  if (last && order.size() > *last) order.resize(*last);
  return order;
}

// Ties a row's text label and JSON key to the member that holds its total and the member that
// holds its best day, so that one loop can serve any DailyTotals or DailyPeaks.
struct TotalField {
  const char* label;
  const char* key;
  std::int32_t DailyTotals::*total;
  PeakEntry DailyPeaks::*peak;
};

// The order here is the order of the text rows and of the JSON keys. The array's size has to
// follow the number of entries: a size too large would leave an entry of null pointers for the
// loops to use.
constexpr std::array<TotalField, 6> kFields = {{
    {"calls", "calls", &DailyTotals::calls, &DailyPeaks::calls},
    {"downloads", "downloads", &DailyTotals::downloads, &DailyPeaks::downloads},
    {"download bytes", "downloadBytes", &DailyTotals::downloadBytes, &DailyPeaks::downloadBytes},
    {"uploads", "uploads", &DailyTotals::uploads, &DailyPeaks::uploads},
    {"upload bytes", "uploadBytes", &DailyTotals::uploadBytes, &DailyPeaks::uploadBytes},
    {"messages", "messagesLeft", &DailyTotals::messagesLeft, &DailyPeaks::messagesLeft},
}};

// Prints one table of six rows. The title's 16 columns equal a row's indent of two plus its label
// of 14, which "download bytes" fills exactly.
void writeTotals(std::FILE* out, const char* title, const DailyTotals& today, const DailyTotals& previous,
                 const DailyPeaks& peaks) {
  std::fprintf(out, "%-16s%12s %12s %12s\n", title, "today", "previous day", "best day");
  // A zero stamp means the totals have no day and shows "-"; a stamp whose label does not give a
  // calendar date shows "?".
  std::fprintf(out, "%16s%12s %12s\n", "", today.stamp ? dateOr(today.dateLabel, "?").c_str() : "-",
               previous.stamp ? dateOr(previous.dateLabel, "?").c_str() : "-");
  for (const auto& f : kFields) {
    const PeakEntry& best = peaks.*f.peak;
    std::fprintf(out, "  %-14s%12d %12d %12d", f.label, today.*f.total, previous.*f.total, best.value);
    // A best value of zero was reached on no particular day, so no date follows it.
    if (best.value != 0) std::fprintf(out, "  on %s", dateOr(best.dateLabel, "?").c_str());
    std::fputc('\n', out);
  }
}

// All three forms take their start and end text from these two helpers, so a session reads the
// same in each.
std::string slotStart(const session::SessionRecord& r) { return hostDate(r.startDate) + " " + hostTime(r.startTime); }
std::string slotEnd(const session::SessionRecord& r) { return hostDate(r.endDate) + " " + hostTime(r.endTime); }

nlohmann::ordered_json totalsJson(const DailyTotals& t) {
  nlohmann::ordered_json j;
  j["stamp"] = t.stamp;
  j["dateLabel"] = labelText(t.dateLabel);
  auto date = calendarDate(t.dateLabel);
  // The date is null without a stamp, even if the label could be read; the raw stamp and label are
  // written in either case. Both branches are made JSON values because a string and nullptr have
  // no common type for the conditional.
  j["date"] = t.stamp && date ? nlohmann::ordered_json(*date) : nlohmann::ordered_json(nullptr);
  for (const auto& f : kFields) j[f.key] = t.*f.total;
  return j;
}

// Peaks carry no stamp, so here the label alone decides between a date and null, also for a value
// of zero.
nlohmann::ordered_json peaksJson(const DailyPeaks& p) {
  nlohmann::ordered_json j;
  for (const auto& f : kFields) {
    const PeakEntry& e = p.*f.peak;
    auto date = calendarDate(e.dateLabel);
    j[f.key] = {{"value", e.value},
                {"dateLabel", labelText(e.dateLabel)},
                {"date", date ? nlohmann::ordered_json(*date) : nlohmann::ordered_json(nullptr)}};
  }
  return j;
}

// The slot is passed in because the record does not hold its own position. Dates and times appear
// twice, as the host's raw numbers and as readable text.
nlohmann::ordered_json sessionJson(std::int32_t slot, const session::SessionRecord& r) {
  return {{"slot", slot},
          {"node", r.node},
          {"kind", r.kind},
          {"kindName", kindName(r.kind)},
          {"downloads", r.downloads},
          {"downloadBytes", r.downloadBytes},
          {"uploads", r.uploads},
          {"uploadBytes", r.uploadBytes},
          {"messagesLeft", r.messagesLeft},
          {"chatUsed", r.chatUsed},
          {"newUser", r.newUser},
          {"security", r.security},
          {"connectRate", r.connectRate},
          {"reportedCalls", r.reportedCalls},
          {"userName", user(r)},
          {"location", location(r)},
          {"startDate", r.startDate},
          {"startTime", r.startTime},
          {"endDate", r.endDate},
          {"endTime", r.endTime},
          {"start", slotStart(r)},
          {"end", slotEnd(r)},
          {"logStart", r.logStart},
          {"logEnd", r.logEnd}};
}

}  // namespace

// The count in the first line covers every session in the file; `last` shortens just the list at
// the end, not the totals.
void writeText(const StatsFile& file, std::size_t last, std::FILE* out) {
  std::vector<std::int32_t> all = sessionsNewestFirst(file);
  const auto& b = file.block;
  std::fprintf(out, "%s: %d slots, %zu sessions\n\n", file.path.c_str(), b.header.lastSlot + 1, all.size());
  writeTotals(out, "Callers", b.callersToday, b.callersPreviousDay, b.callerPeaks);
  std::fputc('\n', out);
  writeTotals(out, "Mail", b.mailToday, b.mailPreviousDay, b.mailPeaks);
  std::vector<std::int32_t> shown = limited(all, last);
  // With no sessions, or a limit of 0, the headings of the list are left out too.
  if (shown.empty()) return;
  std::fprintf(out, "\nLast %zu sessions, newest first (flags: N new user, C chat)\n", shown.size());
  std::fprintf(out, "%4s %-8s %-14s %-14s %s\n", "Node", "Kind", "Start", "End", "User");
  // Each session takes two lines, so there are two heading lines. The five spaces match the node's
  // four columns and the space behind it.
  std::fprintf(out, "     %-25s %6s %5s %10s %5s %10s %4s %s\n", "Location", "Rate", "Down", "Bytes", "Up",
               "Bytes", "Msgs", "NC");
  for (std::int32_t slot : shown) {
    session::SessionRecord r = file.session(slot);
    std::fprintf(out, "%4d %-8s %-14s %-14s %s\n", r.node, kindName(r.kind).c_str(), slotStart(r).c_str(),
                 slotEnd(r).c_str(), user(r).c_str());
    std::fprintf(out, "     %s %6d %5d %10d %5d %10d %4d %c%c\n", padded(location(r), 25).c_str(), r.connectRate,
                 r.downloads, r.downloadBytes, r.uploads, r.uploadBytes, r.messagesLeft, r.newUser ? 'N' : '-',
                 r.chatUsed ? 'C' : '-');
  }
}

// sessionCount is the number in the whole file, while the sessions array obeys `last`: four
// sessions with a limit of 1 give a count of 4 and an array of one.
void writeJson(const StatsFile& file, std::optional<std::size_t> last, std::FILE* out) {
  std::vector<std::int32_t> all = sessionsNewestFirst(file);
  const auto& b = file.block;
  nlohmann::ordered_json j;
  j["file"] = file.path;
  j["header"] = {{"newestSlot", b.header.newestSlot},
                 {"oldestSlot", b.header.oldestSlot},
                 {"lastSlot", b.header.lastSlot}};
  // Slots are numbered from 0, so a last slot of 1000 means 1001 slots. Widening before the
  // addition keeps the largest 32-bit number from overflowing.
  j["slots"] = static_cast<std::int64_t>(b.header.lastSlot) + 1;
  j["sessionCount"] = all.size();
  j["callers"] = {{"today", totalsJson(b.callersToday)},
                  {"previousDay", totalsJson(b.callersPreviousDay)},
                  {"peaks", peaksJson(b.callerPeaks)}};
  j["mail"] = {{"today", totalsJson(b.mailToday)},
               {"previousDay", totalsJson(b.mailPreviousDay)},
               {"peaks", peaksJson(b.mailPeaks)}};
  // Made an array explicitly, so that a file without sessions prints [] and not null.
  nlohmann::ordered_json sessions = nlohmann::ordered_json::array();
  for (std::int32_t slot : limited(all, last)) sessions.push_back(sessionJson(slot, file.session(slot)));
  j["sessions"] = sessions;
  // The text is complete before the first byte is printed, so a dump that throws leaves no half
  // document behind.
  std::fprintf(out, "%s\n", j.dump(2).c_str());
}

void writeCsv(const StatsFile& file, std::optional<std::size_t> last, std::FILE* out) {
  // These names must stay in the order of the `fields` built for each row below. Nothing checks
  // the two lists against each other, so a column is added at the same place in both.
  static const char* const kColumns[] = {
      "slot",       "node",      "kind",        "kindName",    "userName",     "location",
      "start",      "end",       "startDate",   "startTime",   "endDate",      "endTime",
      "connectRate", "security", "downloads",   "downloadBytes", "uploads",    "uploadBytes",
      "messagesLeft", "newUser", "chatUsed",    "reportedCalls", "logStart",   "logEnd"};
  // The heading is printed even if no session follows. Rows end in CR LF, as RFC 4180 has them.
  std::fprintf(out, "%s\r\n", joined(std::vector<std::string>(std::begin(kColumns), std::end(kColumns))).c_str());
  for (std::int32_t slot : limited(sessionsNewestFirst(file), last)) {
    session::SessionRecord r = file.session(slot);
    const std::vector<std::string> fields = {std::to_string(slot),
                                  std::to_string(r.node),
                                  std::to_string(r.kind),
                                  kindName(r.kind),
                                  user(r),
                                  location(r),
                                  slotStart(r),
                                  slotEnd(r),
                                  std::to_string(r.startDate),
                                  std::to_string(r.startTime),
                                  std::to_string(r.endDate),
                                  std::to_string(r.endTime),
                                  std::to_string(r.connectRate),
                                  std::to_string(r.security),
                                  std::to_string(r.downloads),
                                  std::to_string(r.downloadBytes),
                                  std::to_string(r.uploads),
                                  std::to_string(r.uploadBytes),
                                  std::to_string(r.messagesLeft),
                                  std::to_string(r.newUser),
                                  std::to_string(r.chatUsed),
                                  std::to_string(r.reportedCalls),
                                  std::to_string(r.logStart),
                                  std::to_string(r.logEnd)};
    std::fprintf(out, "%s\r\n", joined(fields).c_str());
  }
}

}  // namespace harvane::tools
