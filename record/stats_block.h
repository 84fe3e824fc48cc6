// The 364 bytes in front of the ring of callerlog.dat: the header, the daily
// totals and the best days. Described in doc/callerlog-dat.md.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

#include "record/layout.h"
#include "record/session_record.h"

namespace harvane::record {

struct StatsHeader {
  std::int32_t newestSlot = 0;
  std::int32_t oldestSlot = 0;
  std::int32_t lastSlot = 0;
  bool operator==(const StatsHeader&) const = default;
};

struct DailyTotals {
  std::uint32_t stamp = 0;
  DateLabel dateLabel{};
  std::int32_t downloads = 0;
  std::int32_t downloadBytes = 0;
  std::int32_t uploads = 0;
  std::int32_t uploadBytes = 0;
  std::int32_t messagesLeft = 0;
  std::int32_t calls = 0;
  bool operator==(const DailyTotals&) const = default;
};

struct PeakEntry {
  std::int32_t value = 0;
  DateLabel dateLabel{};
  bool operator==(const PeakEntry&) const = default;
};

// The best day of each total, in file order.
struct DailyPeaks {
  PeakEntry calls, downloads, downloadBytes, uploads, uploadBytes, messagesLeft;
  bool operator==(const DailyPeaks&) const = default;
};

// Everything in front of the ring: what one update reads and writes back.
struct StatsBlock {
  StatsHeader header;
  DailyTotals callersPreviousDay, mailPreviousDay, callersToday, mailToday;
  DailyPeaks callerPeaks, mailPeaks;
  bool operator==(const StatsBlock&) const = default;
};

inline constexpr std::array<Field<StatsHeader>, 3> kHeaderFields = {{
      {"newestSlot", 0, 4, FieldType::Signed32, &StatsHeader::newestSlot, 1, "slot of the session stored last"},
      {"oldestSlot", 4, 4, FieldType::Signed32, &StatsHeader::oldestSlot, 2, "slot of the oldest session once the ring wrapped"},
      {"lastSlot", 8, 4, FieldType::Signed32, &StatsHeader::lastSlot, 3, "highest slot; the ring has lastSlot + 1 slots"},
  }};

// Each total's meaning is also its title where a view lists totals for people.
inline constexpr std::array<Field<DailyTotals>, 8> kTotalsFields = {{
      {"stamp", 0, 4, FieldType::Unsigned32, &DailyTotals::stamp, 1, "seconds since 1970 UTC of the last update, 0 never used"},
      {"dateLabel", 4, 12, FieldType::Text, &DailyTotals::dateLabel, 2, "the day, as \"%02d-%02d-%02d\" of mday, month from 0, year - 1900"},
      {"downloads", 16, 4, FieldType::Signed32, &DailyTotals::downloads, 3, "downloads"},
      {"downloadBytes", 20, 4, FieldType::Signed32, &DailyTotals::downloadBytes, 4, "download bytes"},
      {"uploads", 24, 4, FieldType::Signed32, &DailyTotals::uploads, 5, "uploads"},
      {"uploadBytes", 28, 4, FieldType::Signed32, &DailyTotals::uploadBytes, 6, "upload bytes"},
      {"messagesLeft", 32, 4, FieldType::Signed32, &DailyTotals::messagesLeft, 7, "messages"},
      {"calls", 36, 4, FieldType::Signed32, &DailyTotals::calls, 8, "calls"},
  }};

inline constexpr std::array<Field<PeakEntry>, 2> kPeakEntryFields = {{
      {"value", 0, 4, FieldType::Signed32, &PeakEntry::value, 1, "the best day's total"},
      {"dateLabel", 4, 12, FieldType::Text, &PeakEntry::dateLabel, 2, "the best day, as in the totals"},
  }};

// The six entries of a best-days record, each the best of one total. The
// order is the file's and the order in which an update raises them.
struct PeakField {
  std::string_view name;
  std::size_t offset;
  PeakEntry DailyPeaks::*entry;
  std::int32_t DailyTotals::*total;
};
inline constexpr std::array<PeakField, 6> kPeakFields = {{
    {"calls", 0, &DailyPeaks::calls, &DailyTotals::calls},
    {"downloads", 16, &DailyPeaks::downloads, &DailyTotals::downloads},
    {"downloadBytes", 32, &DailyPeaks::downloadBytes, &DailyTotals::downloadBytes},
    {"uploads", 48, &DailyPeaks::uploads, &DailyTotals::uploads},
    {"uploadBytes", 64, &DailyPeaks::uploadBytes, &DailyTotals::uploadBytes},
    {"messagesLeft", 80, &DailyPeaks::messagesLeft, &DailyTotals::messagesLeft},
}};

// The parts of the block. Totals and best days belong to a kind of session
// (`group`) and, for totals, to a day (`day`): views show them that way.
template <class Part>
struct BlockPart {
  std::string_view name;
  std::size_t offset;
  Part StatsBlock::*member;
  std::string_view group;
  std::string_view day;
};
inline constexpr std::array<BlockPart<DailyTotals>, 4> kTotalsParts = {{
    {"callersPreviousDay", 12, &StatsBlock::callersPreviousDay, "callers", "previousDay"},
    {"mailPreviousDay", 52, &StatsBlock::mailPreviousDay, "mail", "previousDay"},
    {"callersToday", 92, &StatsBlock::callersToday, "callers", "today"},
    {"mailToday", 132, &StatsBlock::mailToday, "mail", "today"},
}};
inline constexpr std::array<BlockPart<DailyPeaks>, 2> kPeaksParts = {{
    {"callerPeaks", 172, &StatsBlock::callerPeaks, "callers", "peaks"},
    {"mailPeaks", 268, &StatsBlock::mailPeaks, "mail", "peaks"},
}};

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kTotalsSize = 40;
constexpr std::size_t kPeakEntrySize = 16;
constexpr std::size_t kPeaksSize = kPeakFields.size() * kPeakEntrySize;
constexpr std::size_t kBlockSize = kHeaderSize + kTotalsParts.size() * kTotalsSize + kPeaksParts.size() * kPeaksSize;
constexpr std::size_t kSlotSize = kSessionRecordSize;
constexpr std::int32_t kNewLastSlot = 1000;
constexpr std::size_t kNewFileSize = kBlockSize + kSlotSize * (kNewLastSlot + 1);
static_assert(tiles(kHeaderFields, kHeaderSize));
static_assert(tiles(kTotalsFields, kTotalsSize));
static_assert(tiles(kPeakEntryFields, kPeakEntrySize));
static_assert(kPeaksSize == 96);
static_assert(kTotalsParts.back().offset + kTotalsSize == kPeaksParts.front().offset);
static_assert(kPeaksParts.back().offset + kPeaksSize == kBlockSize);
static_assert(kBlockSize == 364);
static_assert(kSlotSize == 132);
static_assert(kNewFileSize == 132496);

using StatsBlockBytes = std::array<unsigned char, kBlockSize>;

StatsBlockBytes encode(const StatsBlock& block);
StatsBlock decode(const StatsBlockBytes& bytes);

// Offset of ring slot `slot` in the file; any slot number, no overflow.
constexpr std::uint64_t slotOffset(std::int64_t slot) {
  return kBlockSize + kSlotSize * static_cast<std::uint64_t>(slot);
}

// The date text of a local date, such as 05-02-97 for 5 March 1997.
std::string dateLabelText(const std::tm& local);

// Stores a date text and its zero; the bytes behind the zero stay.
void storeLabel(DateLabel& label, std::string_view text);

// The text of a label, up to its zero or the end of its field.
std::string_view labelOf(const DateLabel& label);

}  // namespace harvane::record
