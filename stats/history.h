// Reading the history file: every session recorded, for ever, in the order
// recorded. The format is in doc/history.md. Readers take no lock: a run may
// be appending while they read, and an entry cut short or failing its check
// (being written, or left by a power cut) is not an entry. Readers pass such
// bytes over and say how many they passed over; only the writer cuts, and
// only what a torn append explains.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file.h"
#include "record/history_entry.h"

namespace harvane::stats {

// The file is not a history that this version can read or extend: another
// file's bytes, or a later version. The message has no path and no line end.
class HistoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the end of a history holds, found without reading the rest of it
// when the file is whole or its tail torn: a run's cost must not grow with
// the history.
struct HistoryEnd {
  // False for an empty file, one whose header was cut short as it was
  // created, or a creation's length of zeros: a history that starts anew.
  bool started = false;
  std::uint64_t size = 0;     // the file's length
  // Entries up to and with the last whole one (whose check holds).
  std::uint64_t entries = 0;
  std::optional<record::HistoryEntry> last;
  // What lies behind the last whole entry is more than one torn append
  // leaves (more than one entry's length, or an entry's length that does
  // not end the file): damage that only the sysop may cut away.
  bool damaged = false;

  // Where the whole entries end; what lies behind it is a torn tail or,
  // when `damaged`, where the damage starts.
  std::uint64_t wholeSize() const {
    return started ? record::kHistoryFileHeaderSize + entries * record::kHistoryEntrySize : 0;
  }
};

// Does the file, `size` bytes long, hold a header? False for a history
// that starts anew. Throws HistoryError for a header this version does not
// write.
bool historyStarted(platform::File& file, std::uint64_t size);

// Reads the header and the last whole entry. Throws HistoryError when the
// header is not one this version writes, platform::IoError when reading
// fails. A damaged file costs a read back to its last whole entry.
HistoryEnd readHistoryEnd(platform::File& file);

// What a reader passed over: entry-length stretches that fail their check
// and have a whole entry behind them, and the bytes behind the last whole
// entry (a last entry torn or being written, or worse).
struct HistorySkipped {
  std::uint64_t entries = 0;
  std::uint64_t firstAt = 0;  // the byte where the first of those entries starts
  std::uint64_t tailBytes = 0;
  std::uint64_t tailAt = 0;
  bool any() const { return entries > 0 || tailBytes > 0; }
};

// "passed over 3 entries that fail their check (the first at byte 14416)",
// and or only "the 16 bytes behind its last whole entry (at byte 28816)".
std::string passedOverText(const HistorySkipped& skipped);

// Calls `visit` with every whole entry, oldest first, reading large blocks;
// an entry that fails its check is passed over and counted.
// Checks the header as readHistoryEnd does.
HistorySkipped forEachHistoryEntry(platform::File& file,
                                   const std::function<void(const record::HistoryEntry&)>& visit);

// The same with each whole entry's bytes (record::kHistoryEntrySize of
// them), for a reader that decodes only the fields it needs. `damaged`, if
// given, hears of each stretch of entries failing their check that has a
// whole entry behind it: where it starts and how many entries long it is.
HistorySkipped forEachHistoryEntryBytes(
    platform::File& file, const std::function<void(const unsigned char*)>& visit,
    const std::function<void(std::uint64_t at, std::uint64_t entries)>& damaged = {});

// The entry-length stretches of the file that begin before `slots` ×
// kHistoryEntrySize behind the header, newest first, each with its number
// from 0 and its bytes, until `visit` returns false. Reads a few first,
// then more at a time.
void forEachHistorySlotNewestFirst(platform::File& file, std::uint64_t slots,
                                   const std::function<bool(std::uint64_t slot, const unsigned char*)>& visit);

// The problems of a history, one line each without the path: damage, a torn
// tail, a creation cut short; nothing when it has none. At most a bounded
// number of lines name stretches of damage; one more counts the rest.
// Throws as forEachHistoryEntry does.
std::vector<std::string> checkHistory(platform::File& file);

}  // namespace harvane::stats
