/*
 * Reads a statistics file, a fixed block followed by a ring of session slots, into memory and
 * turns its raw values into text, a session order and a list of problems. loadStatsFile does all
 * the file access; the other functions work on the StatsFile it returns or on single values.
 * sessionsNewestFirst throws when the header's newest or last index cannot be followed, while
 * checkStatsFile reports such indexes as text and carries on. Both skip slots that StatsFile::used
 * rejects.
 */
#include "tools/stats_view.h"

#include <algorithm>
#include <cstring>

#include "tools/cp437.h"

namespace harvane::tools {

using stats::DailyPeaks;
using stats::DailyTotals;
using stats::DateLabel;

// A slot counts as used once one of its bytes is nonzero. An index that is negative or past the
// loaded slots gives false, so callers need no range check of their own.
bool StatsFile::used(std::int32_t i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= slots.size()) return false;
  const auto& s = slots[static_cast<std::size_t>(i)];
  return std::any_of(s.begin(), s.end(), [](unsigned char b) { return b != 0; });
}

StatsFile loadStatsFile(platform::FileSystem& fs, const std::string& path, std::chrono::milliseconds wait) {
  StatsFile file;
  file.path = path;
  try {
    auto f = fs.openSharedLocked(path, wait);
    file.size = f->seek(0, platform::Whence::End);
    if (file.size < stats::kBlockSize) {
      throw ViewError(path + ": too short for a statistics file (" + std::to_string(file.size) + " bytes)");
    }
    f->seek(0, platform::Whence::Start);
    stats::StatsBlockBytes head;
    if (f->read(reinterpret_cast<char*>(head.data()), head.size()) != head.size()) {
      throw ViewError(path + ": read failed: the file ends early");
    }
    file.block = stats::decode(head);
    // Rounds up, so a last slot that is cut short still counts: three full slots and one stray
    // byte give 4.
    std::uint64_t inFile = (file.size - stats::kBlockSize + stats::kSlotSize - 1) / stats::kSlotSize;
    // lastSlot is an index, hence the + 1; widening before the addition keeps the largest int32
    // from overflowing.
    std::uint64_t ring = file.block.header.lastSlot < 0 ? 0 : static_cast<std::uint64_t>(file.block.header.lastSlot) + 1;
    // Taking the smaller count keeps a huge lastSlot from allocating more than the file can fill,
    // and leaves out bytes beyond the ring.
    file.slots.resize(static_cast<std::size_t>(std::min(inFile, ring)));
    for (auto& slot : file.slots) {
      // Zeroing first means that the missing tail of a cut-off slot reads as zeros.
      slot.fill(0);
      f->read(reinterpret_cast<char*>(slot.data()), slot.size());
    }
  } catch (const platform::IoError& e) {
    throw ViewError(path + ": " + e.op() + " failed: " + e.reason());
  }
  return file;
}

std::vector<std::int32_t> sessionsNewestFirst(const StatsFile& file) {
  const auto& h = file.block.header;
  if (h.lastSlot < 0 || h.newestSlot < 0 || h.newestSlot > h.lastSlot) {
    throw ViewError(file.path + ": damaged header (newestSlot " + std::to_string(h.newestSlot) + ", lastSlot " +
                    std::to_string(h.lastSlot) + "); see --check");
  }
  // An oldest slot out of range is read as 0, as the next update sets it.
  std::int32_t oldest = h.oldestSlot < 0 || h.oldestSlot > h.lastSlot ? 0 : h.oldestSlot;
  std::vector<std::int32_t> order;
  auto push = [&](std::int32_t i) {
    if (file.used(i)) order.push_back(i);
  };
  // A truncated file can hold fewer slots than lastSlot promises. With no slots at all this is -1,
  // and none of the loops below runs.
  const std::int32_t highest = std::min(h.lastSlot, static_cast<std::int32_t>(file.slots.size()) - 1);
  // With lastSlot 4, oldest 0 and newest 2 the order is 2, 1, 0. With oldest 2 and newest 1 the
  // ring has wrapped and the order is 1, 0, 4, 3, 2.
  if (oldest <= h.newestSlot) {
    for (std::int32_t i = std::min(h.newestSlot, highest); i >= oldest; --i) push(i);
  } else {
    // The ring has wrapped: newest back to 0, then the end back to oldest.
    for (std::int32_t i = std::min(h.newestSlot, highest); i >= 0; --i) push(i);
    for (std::int32_t i = highest; i >= oldest; --i) push(i);
  }
  return order;
}

// The label holds day, month counted from 0, and years since 1900, so "05-00-124" becomes
// "2024-01-05". Anything that does not parse gives nullopt, which checkStatsFile uses as its date
// test.
std::optional<std::string> calendarDate(const DateLabel& label) {
  std::size_t n = ::strnlen(label.data(), label.size());
  std::string text(label.data(), n);
  int mday = 0, mon = 0, year = 0, used = 0;
  // The length test must come first, since it makes the fixed positions 2 and 5 valid. Comparing
  // used with n refuses trailing characters, and the character test refuses the blanks and plus
  // signs that sscanf would accept.
  if (n < 8 || text[2] != '-' || text[5] != '-' ||
      std::sscanf(text.c_str(), "%2d-%2d-%3d%n", &mday, &mon, &year, &used) != 3 ||
      static_cast<std::size_t>(used) != n ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); }) ||
      mday < 1 || mday > 31 || mon < 0 || mon > 11) {
    return std::nullopt;
  }
  char out[48];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", year + 1900, mon + 1, mday);
  return std::string(out);
}

// Splits a decimal number from its low digits up: 240105 becomes "05-01-24".
std::string hostDate(std::int32_t number) {
  char out[40];
  std::snprintf(out, sizeof out, "%02d-%02d-%02d", number % 100, number / 100 % 100, number / 10000);
  return out;
}

// Splits a count of minutes into hours and minutes: 75 becomes "01:15".
std::string hostTime(std::int32_t minutes) {
  char out[40];
  std::snprintf(out, sizeof out, "%02d:%02d", minutes / 60, minutes % 60);
  return out;
}

std::string kindName(std::int16_t kind) {
  switch (kind) {
    case 1: return "caller";
    case 2: return "incoming";
    case 3: return "mail run";
    default: return "kind " + std::to_string(kind);
  }
}

// Collects every problem it finds instead of stopping at the first; an empty result means that no
// test failed. A negative lastSlot skips the size and index tests, which have no limit to compare
// against.
std::vector<std::string> checkStatsFile(const StatsFile& file) {
  std::vector<std::string> problems;
  const auto& h = file.block.header;
  if (h.lastSlot < 0) {
    problems.push_back("lastSlot " + std::to_string(h.lastSlot) + " is below 0");
  } else {
    // The size must match exactly, so both a truncated file and one with extra bytes are reported.
    std::uint64_t expected = stats::slotOffset(h.lastSlot) + stats::kSlotSize;
    if (file.size != expected) {
      problems.push_back("the file is " + std::to_string(file.size) + " bytes, but lastSlot " +
                         std::to_string(h.lastSlot) + " makes it " + std::to_string(expected));
    }
    auto range = [&](const char* name, std::int32_t v) {
      if (v < 0 || v > h.lastSlot) {
        problems.push_back(std::string(name) + " " + std::to_string(v) + " is outside 0 to " +
                           std::to_string(h.lastSlot));
      }
    };
    range("newestSlot", h.newestSlot);
    range("oldestSlot", h.oldestSlot);
  }

  auto checkLabel = [&](const std::string& where, const DateLabel& label, bool inUse) {
    // The terminator is tested first because the message in the other branch passes the label
    // without a length. A label not in use must still end in its field, but need not be a date.
    if (std::find(label.begin(), label.end(), '\0') == label.end()) {
      problems.push_back(where + ": dateLabel does not end in its field");
    } else if (inUse && !calendarDate(label)) {
      problems.push_back(where + ": dateLabel \"" + cp437ToUtf8(label.data()) + "\" is not a date");  // ends in its field
    }
  };
  const std::pair<const char*, const DailyTotals*> totals[] = {
      {"callersPreviousDay", &file.block.callersPreviousDay},
      {"mailPreviousDay", &file.block.mailPreviousDay},
      {"callersToday", &file.block.callersToday},
      {"mailToday", &file.block.mailToday},
  };
  // A nonzero stamp marks the totals as in use; for the peaks below, a nonzero value does so.
  for (const auto& [name, t] : totals) checkLabel(name, t->dateLabel, t->stamp != 0);
  const std::pair<const char*, const DailyPeaks*> peaks[] = {
      {"callerPeaks", &file.block.callerPeaks}, {"mailPeaks", &file.block.mailPeaks}};
  for (const auto& [name, p] : peaks) {
    const std::pair<const char*, const stats::PeakEntry*> entries[] = {
        {"calls", &p->calls},     {"downloads", &p->downloads},     {"downloadBytes", &p->downloadBytes},
        {"uploads", &p->uploads}, {"uploadBytes", &p->uploadBytes}, {"messagesLeft", &p->messagesLeft}};
    for (const auto& [entry, e] : entries) {
      checkLabel(std::string(name) + "." + entry, e->dateLabel, e->value != 0);
    }
  }

  for (std::size_t i = 0; i < file.slots.size(); ++i) {
    if (!file.used(static_cast<std::int32_t>(i))) continue;
    const auto& b = file.slots[i];
    std::string where = "slot " + std::to_string(i);
    // The range is half open: zero(6, 8) tests bytes 6 and 7.
    auto zero = [&](std::size_t from, std::size_t to) {
      return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(from),
                         b.begin() + static_cast<std::ptrdiff_t>(to), [](unsigned char c) { return c == 0; });
    };
    if (!zero(6, 8) || !zero(14, 16)) problems.push_back(where + ": padding bytes are not zero");
    if (!zero(112, 132)) problems.push_back(where + ": reserved bytes are not zero");
    session::SessionRecord r = session::decode(b);
    if (r.kind < 1 || r.kind > 3) problems.push_back(where + ": kind " + std::to_string(r.kind) + " is not 1, 2 or 3");
    if (std::find(r.userName.begin(), r.userName.end(), '\0') == r.userName.end()) {
      problems.push_back(where + ": userName does not end in its field");
    }
    if (std::find(r.location.begin(), r.location.end(), '\0') == r.location.end()) {
      problems.push_back(where + ": location does not end in its field");
    }
  }
  return problems;
}

}  // namespace harvane::tools
