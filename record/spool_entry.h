// An entry of a node's spool: a session that waits to be entered into
// callerlog.dat, with the time of the run that read it. Described in
// doc/spool.md.
#pragma once

#include <array>
#include <cstdint>

#include "record/layout.h"
#include "record/session_record.h"

namespace harvane::record {

struct SpoolStamp {
  std::uint32_t stamp = 0;
  bool operator==(const SpoolStamp&) const = default;
};

inline constexpr std::array<Field<SpoolStamp>, 1> kSpoolStampFields = {{
      {"stamp", 0, 4, FieldType::Unsigned32, &SpoolStamp::stamp, 1, "seconds since 1970 UTC of the run that spooled the session"},
  }};

// The stamp, the session as a ring slot holds it, and the CRC-32 of those
// 136 bytes, which tells an entry written whole from one that a power cut
// tore at a sector boundary or left as zeros.
constexpr std::size_t kSpoolStampSize = 4;
constexpr std::size_t kSpoolSessionAt = kSpoolStampSize;
constexpr std::size_t kSpoolCheckAt = kSpoolSessionAt + kSessionRecordSize;
constexpr std::size_t kSpoolEntrySize = kSpoolCheckAt + 4;
static_assert(tiles(kSpoolStampFields, kSpoolStampSize));
static_assert(kSpoolEntrySize == 140);

struct SpoolEntry {
  SpoolStamp stamp;
  SessionRecord session;
  bool operator==(const SpoolEntry&) const = default;
};

using SpoolEntryBytes = std::array<unsigned char, kSpoolEntrySize>;

SpoolEntryBytes encode(const SpoolEntry& entry);
SpoolEntry decodeSpoolEntry(const unsigned char* bytes);
// Do the entry's bytes match their check: was it written whole?
bool spoolEntryIsWhole(const unsigned char* bytes);

}  // namespace harvane::record
