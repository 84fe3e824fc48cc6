// The history file: a 16-byte file header, then one 144-byte entry per
// recorded session, for ever. Described in doc/history.md.
#pragma once

#include <array>
#include <cstdint>

#include "record/layout.h"
#include "record/session_record.h"
#include "record/stamped_session.h"

namespace harvane::record {

struct HistoryFileHeader {
  std::uint32_t magic = 0;
  std::uint32_t format = 0;
  std::uint32_t version = 0;
  std::uint32_t entrySize = 0;
  bool operator==(const HistoryFileHeader&) const = default;
};

// When a session was recorded. The offset makes the board's local day and
// hour of the entry exact wherever, and in whatever zone, it is read.
struct HistoryStamp {
  std::uint32_t recordedAt = 0;
  std::int32_t utcOffset = 0;
  bool operator==(const HistoryStamp&) const = default;
};

struct HistoryEntry {
  HistoryStamp stamp;
  SessionRecord session;
  bool operator==(const HistoryEntry&) const = default;
};

inline constexpr std::array<Field<HistoryFileHeader>, 4> kHistoryFileHeaderFields = {{
      {"magic", 0, 4, FieldType::Unsigned32, &HistoryFileHeader::magic, 1, "the bytes \"Harv\""},
      {"format", 4, 4, FieldType::Unsigned32, &HistoryFileHeader::format, 2, "the bytes \"Hist\""},
      {"version", 8, 4, FieldType::Unsigned32, &HistoryFileHeader::version, 3, "the version of this layout, 1"},
      {"entrySize", 12, 4, FieldType::Unsigned32, &HistoryFileHeader::entrySize, 4, "bytes per entry, 144"},
  }};

inline constexpr std::array<Field<HistoryStamp>, 2> kHistoryStampFields = {{
      {"recordedAt", 0, 4, FieldType::Unsigned32, &HistoryStamp::recordedAt, 1, "seconds since 1970 UTC of the run that recorded the session"},
      {"utcOffset", 4, 4, FieldType::Signed32, &HistoryStamp::utcOffset, 2, "seconds east of UTC of the board's local time then"},
  }};

// An entry: the stamp, the session as its ring slot holds it, and the
// CRC-32 of those 140 bytes, which tells an entry written whole from one
// that a power cut tore at a sector boundary or left as zeros.
constexpr std::size_t kHistoryFileHeaderSize = 16;
constexpr std::size_t kHistoryStampSize = 8;
inline constexpr StampedSessionLayout<HistoryStamp, 2> kHistoryEntryLayout{kHistoryStampFields, kHistoryStampSize};
constexpr std::size_t kHistorySessionAt = kHistoryEntryLayout.sessionAt;
constexpr std::size_t kHistoryCheckAt = kHistoryEntryLayout.checkAt();
constexpr std::size_t kHistoryEntrySize = kHistoryEntryLayout.size();
static_assert(tiles(kHistoryFileHeaderFields, kHistoryFileHeaderSize));
static_assert(tiles(kHistoryStampFields, kHistoryStampSize));
static_assert(kHistoryEntrySize == 144);

constexpr std::uint32_t kHistoryVersion = 1;

// The header that Harvane writes.
HistoryFileHeader currentHistoryHeader();

using HistoryFileHeaderBytes = std::array<unsigned char, kHistoryFileHeaderSize>;
using HistoryEntryBytes = std::array<unsigned char, kHistoryEntrySize>;

HistoryFileHeaderBytes encode(const HistoryFileHeader& header);
HistoryFileHeader decodeHistoryHeader(const unsigned char* bytes);
HistoryEntryBytes encode(const HistoryEntry& entry);
HistoryEntry decodeHistoryEntry(const unsigned char* bytes);
// Do the entry's bytes match their check: was it written whole?
bool entryIsWhole(const unsigned char* bytes);

}  // namespace harvane::record
