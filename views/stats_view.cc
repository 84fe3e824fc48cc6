/*
 * Turns a stored date label into an ISO date, and walks a loaded stats file to collect its
 * inconsistencies as sentences. Nothing here throws on a bad value: a finding is appended to one
 * vector that the helpers share by reference, and the walk goes on. The order is header, totals,
 * peaks, then slots, and each helper is handed a `where` prefix that places its finding.
 */
#include "views/stats_view.h"

#include <algorithm>
#include <cstring>

#include "query/calendar.h"
#include "views/cp437.h"

namespace harvane::views {

using query::isCalendarDate;

using record::Field;
using record::FieldType;

// The month is stored from 0 and the year as years since 1900, so "22-11-126" scans as 22, 11, 126
// and gives 2026-12-22.
std::optional<std::string> calendarDate(const record::DateLabel& label) {
  std::string text(record::labelOf(label));
  const std::size_t n = text.size();
  int mday = 0, mon = 0, year = 0, used = 0;
  // The length test comes first because it makes indexes 2 and 5 valid. sscanf alone is too
  // lenient: %d skips spaces and takes a plus sign, which the character test refuses, and `used`
  // must reach n so that trailing text is refused too.
  if (n < 8 || text[2] != '-' || text[5] != '-' ||
      std::sscanf(text.c_str(), "%2d-%2d-%3d%n", &mday, &mon, &year, &used) != 3 ||
      static_cast<std::size_t>(used) != n ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); }) ||
      !isCalendarDate(year + 1900, mon + 1, mday)) {
    return std::nullopt;
  }
  char out[48];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", year + 1900, mon + 1, mday);
  return std::string(out);
}

namespace {

// Text fields that fill their width without a zero, as problems of `where`.
template <class R, std::size_t N>
void checkTexts(const R& r, const std::array<Field<R>, N>& fields, const std::string& where,
                std::vector<std::string>& problems) {
  for (const auto& f : fields) {
    if (f.type == FieldType::Text && !record::terminated(r, f)) {
      problems.push_back(where + ": " + std::string(f.name) + " does not end in its field");
    }
  }
}

// Zero runs that hold other bytes; one problem for each name.
template <class R, std::size_t N>
void checkZeroRuns(const std::array<Field<R>, N>& fields, const unsigned char* bytes, const std::string& where,
                   std::vector<std::string>& problems) {
  std::vector<std::string_view> named;
  for (const auto& f : fields) {
    // A name is remembered only once it has failed, so a later run of the same name is still
    // checked while the earlier ones were all zero.
    if (f.type != FieldType::Zero || std::find(named.begin(), named.end(), f.name) != named.end()) continue;
    if (!std::all_of(bytes + f.offset, bytes + f.offset + f.width, [](unsigned char c) { return c == 0; })) {
      problems.push_back(where + ": " + std::string(f.name) + " bytes are not zero");
      named.push_back(f.name);
    }
  }
}

void checkLabel(const std::string& where, const record::DateLabel& label, bool inUse,
                std::vector<std::string>& problems) {
  // An entry not in use may hold any label, and one that takes up its whole field is passed over
  // here.
  if (inUse && record::labelOf(label).size() < label.size() && !calendarDate(label)) {
    problems.push_back(where + ": dateLabel \"" + cp437ToUtf8(record::labelOf(label)) + "\" is not a date");
  }
}

}  // namespace

std::vector<std::string> checkStatsFile(const stats::StatsFile& file) {
  std::vector<std::string> problems;
  if (file.blank) {
    // What a creation cut short by a power loss leaves.
    problems.push_back("the header block is all zero bytes: the next run creates the file anew");
    return problems;
  }
  // Damage does not end the checks; what was read of the block and slots is still examined.
  if (file.damage) problems.push_back(*file.damage);
  const auto& h = file.block.header;
  // A negative lastSlot gives no usable size or range, so both checks that rest on it are skipped.
  if (h.lastSlot < 0) {
    problems.push_back("lastSlot " + std::to_string(h.lastSlot) + " is below 0");
  } else {
    // Slots count from 0 and lastSlot is included, so the file should end where that slot ends.
    const std::uint64_t expected = record::slotOffset(h.lastSlot) + record::kSlotSize;
    if (file.size != expected) {
      problems.push_back("the file is " + std::to_string(file.size) + " bytes, but lastSlot " +
                         std::to_string(h.lastSlot) + " makes it " + std::to_string(expected));
    }
    for (const auto& f : record::kHeaderFields) {
      const std::int64_t v = record::integerOf(h, f);
      // With lastSlot 9, the values 0 to 9 pass and 10 is reported.
      if (v < 0 || v > h.lastSlot) {
        problems.push_back(std::string(f.name) + " " + std::to_string(v) + " is outside 0 to " +
                           std::to_string(h.lastSlot));
      }
    }
  }

  for (const auto& part : record::kTotalsParts) {
    const record::DailyTotals& t = file.block.*part.member;
    const std::string where(part.name);
    checkTexts(t, record::kTotalsFields, where, problems);
    // A zero stamp marks totals not in use; for the peaks below, a zero value does the same.
    checkLabel(where, t.dateLabel, t.stamp != 0, problems);
  }
  for (const auto& part : record::kPeaksParts) {
    for (const auto& peak : record::kPeakFields) {
      const record::PeakEntry& e = (file.block.*part.member).*peak.entry;
      const std::string where = std::string(part.name) + "." + std::string(peak.name);
      checkTexts(e, record::kPeakEntryFields, where, problems);
      checkLabel(where, e.dateLabel, e.value != 0, problems);
    }
  }

  for (const auto& [i, bytes] : file.slots) {
    const std::string where = "slot " + std::to_string(i);
    // Takes the raw bytes of the slot, since field offsets count from its start; the other checks
    // use the decoded record.
    checkZeroRuns(record::kSessionFields, bytes.data(), where, problems);
    const record::SessionRecord r = record::decode(bytes);
    if (r.kind < 1 || r.kind > 3) {
      problems.push_back(where + ": kind " + std::to_string(r.kind) + " is not 1, 2 or 3");
    }
    checkTexts(r, record::kSessionFields, where, problems);
  }
  return problems;
}

}  // namespace harvane::views
