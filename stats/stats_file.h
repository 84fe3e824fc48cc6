// Reading callerlog.dat: the one set of rules for what its header means,
// used by the update under its exclusive lock and by every reader under a
// shared one. The format is described in doc/callerlog-dat.md.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "record/session_record.h"
#include "record/stats_block.h"

namespace harvane::stats {

// A failure of the statistics file; what() is the one-line message, without
// a line end.
class StatsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The header after one more session: the ring moves one slot on. 64-bit
// arithmetic, so no value in the file can overflow it. Only for a header
// that headerDamage() accepts.
record::StatsHeader advance(const record::StatsHeader& h);

// Why a header in a file of `size` bytes cannot be taken as it stands
// ("damaged header (newestSlot …, oldestSlot …, lastSlot …)" and, where
// there is more to say, ": " and what), or nothing when it can. Refused: a
// lastSlot below 0; a newestSlot below -1; a next slot beyond the end of
// the file and beyond a new file's length; a ring that neither the file
// (with the one slot behind its end that an update adds) nor a new file
// holds, with a newest slot that the file does not hold either.
std::optional<std::string> headerDamage(const record::StatsHeader& h, std::uint64_t size);

// The slot an accepted header takes as its newest session: a newestSlot of
// -1 or beyond lastSlot is followed by slot 0, as lastSlot is.
std::int32_t newestOf(const record::StatsHeader& h);
// The slot where the ring starts: an oldestSlot out of range counts as 0.
std::int32_t oldestOf(const record::StatsHeader& h);

// The ring of an accepted header newest first, as runs of slot numbers from
// `high` down to `low`: one run, or two once the ring has wrapped.
struct SlotRun {
  std::int32_t high;
  std::int32_t low;
};
std::vector<SlotRun> newestFirstRuns(const record::StatsHeader& h);

// Does the header show `slot` as holding one of its sessions?
bool shows(const record::StatsHeader& h, std::int32_t slot);

// A header block of zero bytes only is no writer's: such a file, like one
// shorter than the block, counts as new.
bool isBlank(const record::StatsBlockBytes& bytes);

// The whole file as a reader sees it.
struct StatsFile {
  std::string path;
  std::uint64_t size = 0;
  record::StatsBlock block;
  // Set when the header is refused; then no slot is read.
  std::optional<std::string> damage;
  // A header block of zeros: the next run creates the file anew.
  bool blank = false;
  // How many slots of the ring the file holds, the last perhaps cut short.
  std::uint64_t slotsInFile = 0;
  // The slots among those that hold a session (any byte not zero), in the
  // order of their numbers; a slot cut short by the end of the file is
  // filled with zeros. Only these are kept, so an empty ring costs no memory
  // however large. (A vector: a map's node for each of a thousand slots cost
  // more than reading them.)
  using Slot = std::pair<std::int32_t, record::SessionRecordBytes>;
  std::vector<Slot> slots;

  bool used(std::int32_t i) const { return find(i) != nullptr; }
  // Throws std::out_of_range for a slot not used.
  record::SessionRecord session(std::int32_t i) const;
  // The slots that hold sessions, newest first. Throws StatsError naming the
  // damage of a refused header.
  std::vector<std::int32_t> newestFirst() const;

 private:
  const record::SessionRecordBytes* find(std::int32_t i) const;
};

// Reads the file under a shared lock, waiting up to `wait` for an update to
// finish. Never reads more than the file holds. Throws StatsError ("PATH: …")
// when the file cannot be read or is too short for a header.
StatsFile loadStatsFile(platform::FileSystem& fs, const std::string& path, std::chrono::milliseconds wait);

// Reads the 364 bytes in front of the ring from an open file.
record::StatsBlockBytes readBlock(platform::File& file);

// Hands the slots of an accepted header's ring that the open file of `size`
// bytes holds whole to `visit`, newest first, with their 132 bytes, until
// `visit` returns false. Reads a few slots first, then more at a time:
// what a caller looks for mostly lies near the newest. Returns false when
// the file ended before a slot it measured (cut shorter meanwhile).
bool visitNewestFirst(platform::File& file, const record::StatsHeader& h, std::uint64_t size,
                      const std::function<bool(std::int32_t slot, const unsigned char* bytes)>& visit);

}  // namespace harvane::stats
