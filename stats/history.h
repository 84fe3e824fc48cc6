// Reading the history file: every session recorded, for ever, in the order
// recorded. The format is in doc/history.md. Readers take no lock: a run may
// be appending while they read, and an entry cut short or failing its check
// (being written, or left by a power cut) is not an entry.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/file.h"
#include "record/history_entry.h"

namespace harvane::stats {

// The file is not a history that this version can read or extend: another
// file's bytes, or a later version. The message has no path and no line end.
class HistoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the end of a history holds, found without reading the rest of it:
// a run's cost must not grow with the history.
struct HistoryEnd {
  // False for an empty file, or one whose header was cut short as it was
  // created: a history that starts anew.
  bool started = false;
  std::uint64_t size = 0;     // the file's length
  // Entries up to and with the last whole one (whose check holds); what
  // lies behind them is a torn tail.
  std::uint64_t entries = 0;
  std::optional<record::HistoryEntry> last;

  // Where the whole entries end; bytes behind it are a torn tail.
  std::uint64_t wholeSize() const {
    return started ? record::kHistoryFileHeaderSize + entries * record::kHistoryEntrySize : 0;
  }
};

// Reads the header and the last whole entry. Throws HistoryError when the
// header is not one this version writes, platform::IoError when reading fails.
HistoryEnd readHistoryEnd(platform::File& file);

// Calls `visit` with every whole entry, oldest first, reading large blocks;
// an entry that fails its check is passed over.
// Checks the header as readHistoryEnd does.
void forEachHistoryEntry(platform::File& file, const std::function<void(const record::HistoryEntry&)>& visit);

// The same with each whole entry's bytes (record::kHistoryEntrySize of
// them), for a reader that decodes only the fields it needs.
void forEachHistoryEntryBytes(platform::File& file, const std::function<void(const unsigned char*)>& visit);

}  // namespace harvane::stats
