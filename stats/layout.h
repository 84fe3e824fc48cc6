// callerlog.dat: the statistics file that every node shares.
//
//   offset  size  content
//        0    12  StatsHeader   newestSlot, oldestSlot, lastSlot (signed 32 each)
//       12    40  DailyTotals   callersPreviousDay
//       52    40  DailyTotals   mailPreviousDay
//       92    40  DailyTotals   callersToday
//      132    40  DailyTotals   mailToday
//      172    96  DailyPeaks    callerPeaks
//      268    96  DailyPeaks    mailPeaks
//      364   132  ring slot n at 364 + 132 * n, n = 0 .. lastSlot, one SessionRecord each
//
// DailyTotals (40): stamp (unsigned 32, seconds since 1970 UTC, 0 = never
// used), dateLabel (12 bytes, zero-terminated text), then signed 32-bit
// downloads, downloadBytes, uploads, uploadBytes, messagesLeft, calls.
//
// DailyPeaks (96): six PeakEntry of 16 bytes, a signed 32-bit value and a
// 12-byte dateLabel, for calls, downloads, downloadBytes, uploads,
// uploadBytes and messagesLeft in that order.
//
// All integers are little-endian two's complement. A dateLabel is
// "%02d-%02d-%02d" of day of month, month counted from 0, years since 1900.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

#include "session/session_record.h"

namespace harvane::stats {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kTotalsSize = 40;
constexpr std::size_t kPeaksSize = 96;
constexpr std::size_t kBlockSize = kHeaderSize + 4 * kTotalsSize + 2 * kPeaksSize;
constexpr std::size_t kSlotSize = session::kSessionRecordSize;
constexpr std::int32_t kNewLastSlot = 1000;
constexpr std::size_t kNewFileSize = kBlockSize + kSlotSize * (kNewLastSlot + 1);
static_assert(kBlockSize == 364);
static_assert(kSlotSize == 132);
static_assert(kNewFileSize == 132496);

using DateLabel = std::array<char, 12>;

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

using StatsBlockBytes = std::array<unsigned char, kBlockSize>;

StatsBlockBytes encode(const StatsBlock& block);
StatsBlock decode(const StatsBlockBytes& bytes);

// Offset of ring slot `slot` in the file.
constexpr std::uint64_t slotOffset(std::int32_t slot) {
  return kBlockSize + kSlotSize * static_cast<std::uint64_t>(slot);
}

// The date text of a local date, such as 05-02-97 for 5 March 1997.
std::string dateLabelText(const std::tm& local);

// Stores a date text and its zero; the bytes behind the zero stay.
void storeLabel(DateLabel& label, const std::string& text);

}  // namespace harvane::stats
