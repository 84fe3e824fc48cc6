#include "views/display_model.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "query/calendar.h"
#include "views/cp437.h"
#include "views/format_parts.h"

namespace harvane::views {

// The sessions, the calendar and the window the model is made of.
using namespace query;

namespace {

using Json = DisplayJson;

constexpr std::int64_t kDaySeconds = 86400;

// The charts' coordinates: bars on a scale of 0 to 100, an hour 20 wide
// and a day 16 wide, so that both charts are 480 wide.
constexpr std::int64_t kScale = 100;
constexpr std::int64_t kHourWidth = 20;
constexpr std::int64_t kDayWidth = 16;

std::int64_t dayOf(std::int64_t local) { return floorDiv(local, kDaySeconds); }

// [show] and the filter, with the names to hide folded once.
class Shown {
 public:
  Shown(const ShowSettings& show, const Filter& filter) : show_(show), filter_(filter) {
    for (const auto& name : show.hideNames) {
      const std::string folded = foldCase(name);
      if (!folded.empty() && static_cast<unsigned char>(folded[0]) < 0x80) {
        begins_[static_cast<unsigned char>(folded[0])] = true;
      }
      names_.insert(folded);
    }
  }
  bool hidden(const record::SessionRecord& r) const {
    if (show_.hideSecurity && r.security >= *show_.hideSecurity) return true;
    if (names_.empty()) return false;
    const std::string_view name = record::textOf(r.userName);
    // A printable ASCII byte is itself in UTF-8 and folds on its own: a
    // name it begins is a hidden one only if a hidden name begins with it
    // folded. Most names are told so, without the lookup below.
    if (!name.empty()) {
      const auto first = static_cast<unsigned char>(name[0]);
      if (first >= 0x20 && first < 0x7F && !begins_[first >= 'A' && first <= 'Z' ? first + 0x20 : first]) return false;
    }
    // Every list and sum asks again of the same few callers; folding a
    // name each time cost more than all the lists.
    auto known = verdicts_.find(name);
    if (known == verdicts_.end()) {
      known = verdicts_.emplace(std::string(name), names_.count(foldCase(cp437ToUtf8(name))) != 0).first;
    }
    return known->second;
  }
  bool shows(const Session& s) const { return !hidden(s.record) && filter_.matches(s); }
  bool hidesAny() const { return show_.hideSecurity || !names_.empty(); }

 private:
  const ShowSettings& show_;
  const Filter& filter_;
  std::unordered_set<std::string> names_;
  // The first bytes of names_, of those that begin in ASCII.
  std::array<bool, 0x80> begins_{};
  // A name is looked up as the bytes of the file's field, and kept as a string.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  mutable std::unordered_map<std::string, bool, NameHash, std::equal_to<>> verdicts_;
};

// The window's sessions that a display shows, judged once: every list and
// sum goes over them again.
std::vector<const Session*> shownOf(const DisplayWindow& window, const Shown& shown) {
  std::vector<const Session*> out;
  out.reserve(window.sessions.size());
  for (const Session& s : window.sessions) {
    if (s.local && shown.shows(s)) out.push_back(&s);
  }
  return out;
}

// Those of them from day `from` to `today`: a session dated later (a node's
// clock ahead, a start the host got wrong) is of none of the periods shown.
std::function<void(const SessionVisit&)> over(const std::vector<const Session*>& sessions, std::int64_t from,
                                              std::int64_t today) {
  return [&sessions, from, today](const SessionVisit& visit) {
    for (const Session* s : sessions) {
      if (dayOf(*s->local) >= from && dayOf(*s->local) <= today) visit(*s);
    }
  };
}

std::int64_t heightOf(std::int64_t value, std::int64_t most) {
  return most > 0 ? (value * kScale + most / 2) / most : 0;
}

// "1 call", "2 calls": how a count reads in a sentence.
std::string counted(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 || n == -1 ? one : many);
}

// Every count of bytes in `j`, at any depth, beside its raw figure as
// people read it: "uploadBytes" gets "shownUploadBytes", and a best day
// of bytes ({"value": ...} under "uploadBytes") its "shownValue".
void showBytes(Json& j) {
  if (j.is_array()) {
    for (Json& item : j.get_ref<Json::array_t&>()) {
      if (item.is_structured()) showBytes(item);
    }
    return;
  }
  if (!j.is_object()) return;
  std::vector<std::pair<std::string, std::string>> added;
  for (auto& [key, value] : j.get_ref<Json::object_t&>()) {
    const bool bytes = key.size() > 5 && key.compare(key.size() - 5, 5, "Bytes") == 0;
    if (bytes && value.is_number_integer()) {
      added.emplace_back("shown" + std::string(1, static_cast<char>(key[0] - 'a' + 'A')) + key.substr(1),
                         shownBytes(value.get<std::int64_t>()));
    } else if (bytes && value.is_object() && value.contains("value") && value["value"].is_number_integer()) {
      value["shownValue"] = shownBytes(value["value"].get<std::int64_t>());
    } else if (value.is_structured()) {
      showBytes(value);
    }
  }
  for (auto& [key, text] : added) j[key] = text;
}

using Pointer = Json::json_pointer;

// Writes every date and time of the model in the patterns of [show] and
// keeps where each stands and what it is, so that an output with patterns
// of its own has them put in place without the model being made again.
class Stamper {
 public:
  // `keep`: whether any output has patterns of its own, and so needs to know where the dates stand.
  Stamper(const Formats& formats, bool keep, std::vector<ShownStamp>& stamps)
      : formats_(formats), keep_(keep), stamps_(stamps) {}
  // The date (or time) of board-local second `local`, as the value at `at()` of the model.
  template <class At>
  std::string date(const At& at, std::int64_t local) {
    return put(at, local, true);
  }
  template <class At>
  std::string time(const At& at, std::int64_t local) {
    return put(at, local, false);
  }

 private:
  template <class At>
  std::string put(const At& at, std::int64_t local, bool isDate) {
    if (keep_) stamps_.push_back({at(), local, isDate});
    return formatLocal(isDate ? formats_.date : formats_.time, local);
  }
  const Formats& formats_;
  bool keep_;
  std::vector<ShownStamp>& stamps_;
};

void putDateTime(Json& j, const Pointer& at, const std::string& prefix, const std::optional<std::int64_t>& local,
                 Stamper& stamper) {
  j[prefix + "Date"] = local ? stamper.date([&] { return at / (prefix + "Date"); }, *local) : "";
  j[prefix + "Time"] = local ? stamper.time([&] { return at / (prefix + "Time"); }, *local) : "";
}

// What a line of the last sessions holds beside the session's own members:
// those set below, and the two counts of bytes as people read them.
constexpr std::size_t kLineMembers = 13;

Json sessionLine(const Session& s, std::size_t position, const Pointer& at, Stamper& stamper) {
  Json j = parts::sessionJson(s, parts::Source::Ring, kLineMembers);
  j["position"] = position;
  j["isCaller"] = s.record.isCaller();
  j["isMail"] = s.record.isMail();
  j["count"] = 1;
  j["repeated"] = false;
  putDateTime(j, at, "shown", hostStart(s.record), stamper);
  putDateTime(j, at, "shownEnd", hostEnd(s.record), stamper);
  putDateTime(j, at, "shownFirst", hostStart(s.record), stamper);
  return j;
}

// The figures of a collapsed line are the sums of its sessions: a line
// that showed the newest session's alone hid what the others did.
constexpr const char* kSummed[] = {"uploads", "uploadBytes", "downloads", "downloadBytes", "messagesLeft"};

// Takes an older session of the same caller on the same node into `line`,
// which stands at `at` of the model.
void takeIn(Json& line, const record::SessionRecord& older, const Pointer& at, Stamper& stamper) {
  line["count"] = line["count"].get<std::int64_t>() + 1;
  line["repeated"] = true;
  for (const char* name : kSummed) {
    for (const auto& f : record::kSessionFields) {
      if (f.name == name) line[name] = line[name].get<std::int64_t>() + record::integerOf(older, f);
    }
  }
  // A caller who was new on the first of the sessions was new on the line.
  if (older.newUser != 0) {
    line["newUser"] = older.newUser;
    line["isNewUser"] = true;
  }
  if (older.chatUsed != 0) {
    line["chatUsed"] = older.chatUsed;
    line["usedChat"] = true;
  }
  putDateTime(line, at, "shownFirst", hostStart(older), stamper);
}

// The ring's sessions newest first, as lines of a list of at most
// `show.last`; with collapse-repeats, a caller's sessions on one node that
// follow each other in the list make one line: the newest session's name,
// place, node and end, the oldest's start, and the sums of their figures.
// Sessions on other nodes stay apart, though the caller is the same: two
// nodes' sessions at one moment are two calls.
Json lastSessions(const stats::StatsFile& file, const Shown& shown, const ShowSettings& show, const Pointer& at,
                  Stamper& stamper, bool callersOnly) {
  Json lines = Json::array();
  const record::SessionRecord* previous = nullptr;
  record::SessionRecord held;
  for (std::int32_t slot : file.newestFirst()) {
    const Session s = ringSession(slot, file.session(slot));
    if (!shown.shows(s) || (callersOnly && !s.record.isCaller())) continue;
    const bool repeat = show.collapseRepeats && previous != nullptr && previous->isCaller() && s.record.isCaller() &&
                        previous->node == s.record.node &&
                        record::textOf(previous->userName) == record::textOf(s.record.userName);
    if (repeat) {
      takeIn(lines.back(), s.record, at / (lines.size() - 1), stamper);
      continue;
    }
    if (lines.size() >= show.last) break;
    lines.push_back(sessionLine(s, lines.size() + 1, at / lines.size(), stamper));
    held = s.record;
    previous = &held;
  }
  return lines;
}

// The day of a "date" of the JSON model, which is null for no date.
constexpr std::int64_t kNoDay = std::numeric_limits<std::int64_t>::min();
std::optional<std::int64_t> isoDay(const Json& date) {
  if (!date.is_string()) return std::nullopt;
  return parseIsoDate(date.get<std::string>());
}

// The file's totals of a day less the sessions that the display hides,
// where the window holds that day; and each date as the sysop writes it.
void adjustBlock(Json& block, const DisplayWindow& window, const Shown& shown, std::int64_t firstDay,
                 Stamper& stamper) {
  for (const auto& part : record::kTotalsParts) {
    const Pointer at = Pointer() / std::string(part.group) / std::string(part.day);
    Json& totals = block[std::string(part.group)][std::string(part.day)];
    const std::int64_t day = isoDay(totals["date"]).value_or(kNoDay);
    totals["shownDate"] = day != kNoDay ? stamper.date([&] { return at / "shownDate"; }, day * kDaySeconds) : "";
    if (day == kNoDay || day < firstDay || !shown.hidesAny()) continue;
    const bool callers = part.group == "callers";
    for (const Session& s : window.sessions) {
      if (countedDay(s) != day || s.record.isCaller() != callers || !shown.hidden(s.record)) continue;
      for (const auto& f : record::kTotalsFields) {
        if (f.type != record::FieldType::Signed32) continue;
        std::int64_t of = 1;
        if (f.name != "calls") {
          for (const auto& sf : record::kSessionFields) {
            if (sf.name == f.name) of = record::integerOf(s.record, sf);
          }
        }
        totals[std::string(f.name)] = totals[std::string(f.name)].get<std::int64_t>() - of;
      }
    }
  }
  for (const auto& part : record::kPeaksParts) {
    const Pointer at = Pointer() / std::string(part.group) / std::string(part.day);
    for (auto& [name, entry] : block[std::string(part.group)][std::string(part.day)].items()) {
      const std::int64_t day = isoDay(entry["date"]).value_or(kNoDay);
      entry["shownDate"] = day != kNoDay ? stamper.date([&, &name = name] { return at / name / "shownDate"; }, day * kDaySeconds) : "";
    }
  }
}

Json hoursJson(const PeriodTable& table, Json& charts) {
  std::int64_t most = 0, busiest = 0, calls = 0;
  for (const auto& [hour, row] : table.rows) {
    calls += row.callers.values[0];
    if (row.callers.values[0] > most) {
      most = row.callers.values[0];
      busiest = hour;
    }
  }
  Json hours = Json::array();
  for (const auto& [hour, row] : table.rows) {
    Json h = parts::objectFor(8);
    h["hour"] = hour;
    h["period"] = periodName(Period::Hour, hour);
    h["callers"] = parts::totalsJson(row.callers);
    h["mail"] = parts::totalsJson(row.mail);
    h["x"] = hour * kHourWidth;
    h["height"] = heightOf(row.callers.values[0], most);
    h["y"] = kScale - heightOf(row.callers.values[0], most);
    h["shownCalls"] = counted(row.callers.values[0], "call", "calls");
    hours.push_back(std::move(h));
  }
  charts["hourMost"] = most;
  charts["hourCalls"] = calls;
  charts["shownHourCalls"] = counted(calls, "call", "calls");
  charts["shownHourMost"] = counted(most, "call", "calls");
  charts["busiestHour"] = most > 0 ? Json(periodName(Period::Hour, busiest)) : Json(nullptr);
  return hours;
}

// Calls by hour as a screen draws them: kGraphRows rows, the top first,
// of 24 cells each, a cell two columns of full blocks, a lower half block
// or spaces, so that a bar has twice as many steps as rows. An hour with a
// call has half a block at least.
constexpr std::int64_t kGraphRows = 10;
Json hourGraph(const Json& hours) {
  static const char* const kFull = "\xE2\x96\x88\xE2\x96\x88";  // U+2588, 0xDB in code page 437
  static const char* const kHalf = "\xE2\x96\x84\xE2\x96\x84";  // U+2584, 0xDC
  std::vector<std::int64_t> bars;
  for (const Json& h : hours) {
    std::int64_t steps = (h["height"].get<std::int64_t>() * 2 * kGraphRows + kScale / 2) / kScale;
    if (steps == 0 && h["callers"]["sessions"].get<std::int64_t>() > 0) steps = 1;
    bars.push_back(steps);
  }
  Json rows = Json::array();
  for (std::int64_t r = kGraphRows - 1; r >= 0; --r) {
    Json cells = Json::array();
    for (const std::int64_t steps : bars) {
      Json cell = parts::objectFor(1);
      cell["bar"] = steps >= 2 * (r + 1) ? kFull : steps == 2 * r + 1 ? kHalf : "  ";
      cells.push_back(std::move(cell));
    }
    Json row = Json::object();
    row["cells"] = std::move(cells);
    rows.push_back(std::move(row));
  }
  return rows;
}

Json daysJson(const PeriodTable& table, std::int64_t today, Stamper& stamper, Json& charts) {
  const std::int64_t first = today - kChartDays + 1;
  auto rowOf = [&](std::int64_t day) {
    auto at = table.rows.find(day);
    return at == table.rows.end() ? KindTotals{} : at->second;
  };
  std::int64_t most = 0, calls = 0, mail = 0, busiestCalls = 0;
  std::optional<std::int64_t> busiest;
  for (std::int64_t d = first; d <= today; ++d) {
    const KindTotals row = rowOf(d);
    calls += row.callers.values[0];
    mail += row.mail.values[0];
    most = std::max({most, row.callers.values[0], row.mail.values[0]});
    if (row.callers.values[0] > busiestCalls) {
      busiestCalls = row.callers.values[0];
      busiest = d;
    }
  }
  Json days = Json::array();
  std::string callersPoints, mailPoints;
  for (std::int64_t d = first; d <= today; ++d) {
    const KindTotals row = rowOf(d);
    const std::int64_t x = (d - first) * kDayWidth;
    Json j = parts::objectFor(20);
    j["period"] = periodName(Period::Day, d);
    j["shownDate"] = stamper.date([&] { return Pointer("/days") / days.size() / "shownDate"; }, d * kDaySeconds);
    j["weekday"] = formatLocal("%a", d * kDaySeconds);
    j["isToday"] = d == today;
    j["callers"] = parts::totalsJson(row.callers);
    j["mail"] = parts::totalsJson(row.mail);
    j["x"] = x;
    const std::int64_t ch = heightOf(row.callers.values[0], most), mh = heightOf(row.mail.values[0], most);
    j["callersHeight"] = ch;
    j["callersY"] = kScale - ch;
    j["mailHeight"] = mh;
    j["mailY"] = kScale - mh;
    j["shownCalls"] = counted(row.callers.values[0], "call", "calls");
    j["shownMail"] = counted(row.mail.values[0], "mail session", "mail sessions");
    const std::string mid = std::to_string(x + kDayWidth / 2) + ",";
    callersPoints += (callersPoints.empty() ? "" : " ") + mid + std::to_string(kScale - ch);
    mailPoints += (mailPoints.empty() ? "" : " ") + mid + std::to_string(kScale - mh);
    days.push_back(std::move(j));
  }
  charts["dayMost"] = most;
  charts["dayCalls"] = calls;
  charts["dayMail"] = mail;
  charts["shownDayCalls"] = counted(calls, "call", "calls");
  charts["shownDayMail"] = counted(mail, "mail session", "mail sessions");
  charts["busiestDay"] = busiest ? Json(stamper.date([] { return Pointer("/charts/busiestDay"); }, *busiest * kDaySeconds)) : Json(nullptr);
  charts["firstDay"] = stamper.date([] { return Pointer("/charts/firstDay"); }, first * kDaySeconds);
  charts["lastDay"] = stamper.date([] { return Pointer("/charts/lastDay"); }, today * kDaySeconds);
  charts["callersPoints"] = callersPoints;
  charts["mailPoints"] = mailPoints;
  return days;
}

// Callers' sessions of the last 30 days by connect rate: the most common
// rates, lowest first, each a bar of a chart 480 wide.
constexpr std::size_t kMostRates = 10;
constexpr std::int64_t kRateWidth = 48;
Json ratesJson(const std::vector<const Session*>& sessions, std::int64_t today, Json& charts) {
  std::map<std::int32_t, std::int64_t> calls;
  std::int64_t all = 0;
  over(sessions, today - kChartDays + 1, today)([&](const Session& s) {
    if (!s.record.isCaller()) return;
    ++calls[s.record.connectRate];
    ++all;
  });
  std::vector<std::pair<std::int32_t, std::int64_t>> common(calls.begin(), calls.end());
  std::stable_sort(common.begin(), common.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (common.size() > kMostRates) common.resize(kMostRates);
  const std::int64_t most = common.empty() ? 0 : common.front().second;
  charts["rateCalls"] = all;
  charts["shownRateCalls"] = counted(all, "call", "calls");
  const auto shownRate = [](std::int32_t rate) { return rate > 0 ? std::to_string(rate) : std::string("none"); };
  charts["commonRate"] = common.empty() ? Json(nullptr) : Json(shownRate(common.front().first));
  std::sort(common.begin(), common.end());
  Json rates = Json::array();
  for (const auto& [rate, n] : common) {
    Json r = Json::object();
    r["rate"] = rate;
    r["shownRate"] = shownRate(rate);
    r["calls"] = n;
    r["shownCalls"] = counted(n, "call", "calls");
    r["percent"] = (n * 100 + all / 2) / all;
    r["x"] = static_cast<std::int64_t>(rates.size()) * kRateWidth;
    r["labelX"] = static_cast<std::int64_t>(rates.size()) * kRateWidth + kRateWidth / 2;
    r["height"] = heightOf(n, most);
    r["y"] = kScale - heightOf(n, most);
    rates.push_back(std::move(r));
  }
  return rates;
}

// The top callers of a period, one list for each way of ranking them; a
// caller with nothing of what a list counts is not on it.
Json topJson(const std::vector<const Session*>& sessions, std::int64_t from, std::int64_t today, std::size_t top,
             const Pointer& at, Stamper& stamper) {
  static const std::pair<const char*, Rank> kLists[] = {
      {"callers", Rank::Calls}, {"uploaders", Rank::Uploads}, {"downloaders", Rank::Downloads},
      {"posters", Rank::Messages}};
  Json j = parts::objectFor(6);
  j["from"] = isoDate(from);
  j["shownFrom"] = stamper.date([&] { return at / "shownFrom"; }, from * kDaySeconds);
  const std::vector<Ranked> sums = callerSums(over(sessions, from, today));
  for (const auto& [name, rank] : kLists) {
    Json list = Json::array();
    for (const Ranked& r : topOf(rank, top, sums)) {
      if (r.value(rank) > 0) list.push_back(parts::rankedJson(list.size() + 1, r));
    }
    j[name] = std::move(list);
  }
  return j;
}

}  // namespace

bool hiddenSession(const record::SessionRecord& r, const ShowSettings& show) {
  const Filter none;
  return Shown(show, none).hidden(r);
}

std::string shownBytes(std::int64_t bytes) {
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
  const std::uint64_t n = bytes < 0 ? 0 - static_cast<std::uint64_t>(bytes) : static_cast<std::uint64_t>(bytes);
  const std::string sign = bytes < 0 ? "-" : "";
  if (n < 1000) return sign + std::to_string(n) + " B";
  std::uint64_t scale = 1;
  for (const char* unit : kUnits) {
    scale *= 1000;
    // Three figures at most: "17.6 MB", "176 MB"; what rounds up to 1000
    // is written in the next unit.
    const std::uint64_t tenths = n / scale * 10 + (n % scale * 10 + scale / 2) / scale;
    if (tenths < 1000) return sign + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + unit;
    const std::uint64_t whole = n / scale + (n % scale >= scale / 2 ? 1 : 0);
    if (whole < 1000) return sign + std::to_string(whole) + " " + unit;
  }
  return sign + std::to_string(n / scale) + " PB";
}

std::string formatLocal(const std::string& pattern, std::int64_t localSeconds) {
  const std::tm tm = brokenDown(localSeconds);
  char text[256];
  const std::size_t n = pattern.empty() ? 0 : std::strftime(text, sizeof text, pattern.c_str(), &tm);
  return std::string(text, n);
}

ShownModel shownModel(const stats::StatsFile& file, const DisplayWindow& window, std::time_t now,
                      std::int32_t utcOffset, const ShowSettings& show, const Formats& formats, const Filter& filter,
                      bool keepStamps, const ModelNames* named) {
  const auto made = [named](std::string_view key) { return named == nullptr || named->contains(key); };
  ShownModel model;
  model.formats = formats;
  model.stamped = keepStamps;
  Stamper stamper(model.formats, keepStamps, model.stamps);
  const Shown shown(show, filter);
  const std::int64_t nowLocal = static_cast<std::int64_t>(now) + utcOffset;
  const std::int64_t today = dayOf(nowLocal);
  const std::int64_t firstDay = displayWindowStart(today);
  Json& j = model.json;
  j = parts::objectFor(64);
  Json generated = Json::object();
  generated["iso"] = isoDateTime(nowLocal, utcOffset);
  putDateTime(generated, Pointer("/generated"), "shown", nowLocal, stamper);
  j["generated"] = std::move(generated);
  j["source"] = window.fromHistory ? "history" : "ring";
  j["file"] = file.path;
  j["slots"] = static_cast<std::int64_t>(file.block.header.lastSlot) + 1;
  j["sessionCount"] = file.newestFirst().size();
  j["shownSessionCount"] = counted(static_cast<std::int64_t>(file.newestFirst().size()), "session", "sessions");
  j["boardName"] = show.boardName ? Json(*show.boardName) : Json(nullptr);
  Json block = parts::blockJson(file.block);
  adjustBlock(block, window, shown, firstDay, stamper);
  for (auto at = block.begin(); at != block.end(); ++at) j[at.key()] = std::move(at.value());
  if (made("sessions")) j["sessions"] = lastSessions(file, shown, show, Pointer("/sessions"), stamper, false);
  j["lastCallers"] = lastSessions(file, shown, show, Pointer("/lastCallers"), stamper, true);
  Json charts = Json::object();
  const std::vector<const Session*> sessions = shownOf(window, shown);
  j["hours"] = hoursJson(byPeriod(Period::Hour, over(sessions, today - kChartDays + 1, today)), charts);
  if (made("hourGraph")) j["hourGraph"] = hourGraph(j["hours"]);
  j["days"] = daysJson(byPeriod(Period::Day, over(sessions, today - kChartDays + 1, today)), today, stamper, charts);
  j["connectRates"] = ratesJson(sessions, today, charts);
  j["charts"] = std::move(charts);
  j["week"] = topJson(sessions, mondayOf(today), today, show.top, Pointer("/week"), stamper);
  const CivilDate d = civilFromDays(today);
  j["month"] = topJson(sessions, daysFromCivil(d.year, d.month, 1), today, show.top, Pointer("/month"), stamper);
  showBytes(j);
  return model;
}

void applyFormats(ShownModel& model, const Formats& formats) {
  if (formats.date == model.formats.date && formats.time == model.formats.time) return;
  if (!model.stamped) throw std::logic_error("a display model made without where its dates stand");
  model.formats = formats;
  for (const ShownStamp& s : model.stamps) model.json[s.at] = formatLocal(s.date ? formats.date : formats.time, s.local);
}

DisplayJson displayModel(const stats::StatsFile& file, const DisplayWindow& window, std::time_t now,
                         std::int32_t utcOffset, const ShowSettings& show, const Formats& formats,
                         const Filter& filter) {
  return shownModel(file, window, now, utcOffset, show, formats, filter, false).json;
}

}  // namespace harvane::views
