/*
 * Turns the statistics block and the ring's contents into one string of Prometheus gauges.
 * metricsText walks the layout tables of record/, so metric names, help texts and label values
 * follow those tables. A Family appends its HELP and TYPE lines to the shared string when it is
 * built and its samples when asked, so the samples of one must be written before the next is
 * built. Session ends go through endOf, whose result depends on the process's time zone.
 */
#include "views/metrics_text.h"

#include <cstdio>
#include <optional>

#include "query/calendar.h"
#include "query/session_query.h"

namespace harvane::views {

using query::brokenDown;
using query::hostEnd;

namespace {

// downloadBytes -> download_bytes: Prometheus names are snake case.
std::string snake(std::string_view name) {
  std::string out;
  for (char c : name) {
    // Each capital begins a new word by itself, so two in a row would give two underscores: "ID"
    // becomes "_i_d".
    if (c >= 'A' && c <= 'Z') {
      out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

std::string_view meaningOf(std::int32_t record::DailyTotals::*total) {
  for (const auto& f : record::kTotalsFields) {
    if (f.member == record::Member<record::DailyTotals>(total)) return f.meaning;
  }
  return {};
}

class Family {
 public:
  Family(std::string& out, const std::string& name, const std::string& help) : out_(out), name_("harvane_" + name) {
    out_ += "# HELP " + name_ + " " + help + "\n# TYPE " + name_ + " gauge\n";
  }
  // Lands at the end of the shared string, whatever was written last. Empty labels leave out the
  // braces too: "harvane_ring_slots 1001".
  void sample(const std::string& labels, long long value) {
    out_ += name_ + (labels.empty() ? "" : "{" + labels + "}") + " " + std::to_string(value) + "\n";
  }

 private:
  std::string& out_;
  std::string name_;
};

std::string label(std::string_view name, std::string_view value) {
  // The value goes in unescaped, so it must hold no quote, backslash or line break.
  return std::string(name) + "=\"" + std::string(value) + "\"";
}

// Seconds since 1970 UTC of a session's end as the host logged it, in the
// board's local time; nothing for a date that is not one.
std::optional<long long> endOf(const record::SessionRecord& r) {
  const std::optional<std::int64_t> local = hostEnd(r);
  if (!local) return std::nullopt;
  std::tm tm = brokenDown(*local);
  tm.tm_isdst = -1;  // whatever the board's zone had then
  // mktime reads the fields in the process's time zone: 03:05 under CET-1 gives a value 3600 lower
  // than under UTC0.
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<long long>(t);
}

}  // namespace

std::string metricsText(const record::StatsBlock& block, const stats::RingContents& ring) {
  std::string out;
  for (const auto& peak : record::kPeakFields) {
    Family f(out, "daily_" + snake(peak.name), "Today's and the previous day's " + std::string(meaningOf(peak.total)) +
                                                 ", by kind of session.");
    for (const auto& part : record::kTotalsParts) {
      f.sample(label("kind", part.group) + "," + label("day", part.day), (block.*part.member).*peak.total);
    }
  }
  Family updated(out, "daily_updated_timestamp_seconds",
                 "When the day's totals were last added to, in seconds since 1970; 0 never.");
  for (const auto& part : record::kTotalsParts) {
    updated.sample(label("kind", part.group) + "," + label("day", part.day), (block.*part.member).stamp);
  }
  for (const auto& peak : record::kPeakFields) {
    Family f(out, "best_day_" + snake(peak.name),
             "The most " + std::string(meaningOf(peak.total)) + " of one day, by kind of session.");
    for (const auto& part : record::kPeaksParts) f.sample(label("kind", part.group), ((block.*part.member).*peak.entry).value);
  }
  // lastSlot is an index from 0, so 1000 means 1001 slots. 1LL widens the sum before the addition,
  // which keeps the largest index from overflowing.
  Family(out, "ring_slots", "Slots of the ring of callerlog.dat.").sample("", block.header.lastSlot + 1LL);
  Family(out, "ring_sessions", "Sessions that the ring of callerlog.dat holds.")
      .sample("", static_cast<long long>(ring.sessions));
  Family last(out, "node_last_session_end_timestamp_seconds",
              "End of the newest session of each node in the ring, as the host logged it, in seconds since 1970.");
  for (const auto& [node, r] : ring.newestOfNode) {
    if (auto end = endOf(r)) last.sample(label("node", std::to_string(node)), *end);
  }
  return out;
}

}  // namespace harvane::views
