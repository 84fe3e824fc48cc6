/*
 * Walks the history's slots from last to first, handing whole entries to the visitor until it
 * declines. Slots failing their check count as tail until a whole entry turns up, then as damaged
 * entries.
 */
#include "stats/history_recent.h"

namespace harvane::stats {

HistorySkipped forEachHistoryEntryNewestFirst(platform::File& file,
                                              const std::function<bool(const record::HistoryEntry&)>& visit) {
  HistorySkipped skipped;
  const std::uint64_t size = file.seek(0, platform::Whence::End);
  if (!historyStarted(file, size)) return skipped;
  const std::uint64_t slots = (size - record::kHistoryFileHeaderSize) / record::kHistoryEntrySize;
  // With a 16-byte header and 144-byte entries, 447 bytes give 2 slots and a tail of 143 bytes at
  // offset 304.
  skipped.tailBytes = size - record::kHistoryFileHeaderSize - slots * record::kHistoryEntrySize;
  skipped.tailAt = size - skipped.tailBytes;
  bool seenWhole = false;
  forEachHistorySlotNewestFirst(file, slots, [&](std::uint64_t slot, const unsigned char* bytes) {
    const std::uint64_t at = record::kHistoryFileHeaderSize + slot * record::kHistoryEntrySize;
    if (!record::entryIsWhole(bytes)) {
      // Damage further back is no entry either: its time would end the
      // walk early, or its session would be shown.
      if (seenWhole) {
        ++skipped.entries;
        // Overwritten at each damaged slot, so the walk leaves the lowest offset it met.
        skipped.firstAt = at;
      } else {
        skipped.tailBytes += record::kHistoryEntrySize;
        skipped.tailAt = at;
      }
      return true;
    }
    seenWhole = true;
    return visit(record::decodeHistoryEntry(bytes));
  });
  return skipped;
}

}  // namespace harvane::stats
