// An entry of a node's spool: a session that waits to be entered into
// callerlog.dat, with the time of the run that read it. Described in
// doc/spool.md.
#pragma once

#include <array>
#include <cstdint>

#include "record/layout.h"
#include "record/session_record.h"
#include "record/stamped_session.h"

namespace harvane::record {

struct SpoolStamp {
  std::uint32_t stamp = 0;
  bool operator==(const SpoolStamp&) const = default;
};

inline constexpr std::array<Field<SpoolStamp>, 1> kSpoolStampFields = {{
      {"stamp", 0, 4, FieldType::Unsigned32, &SpoolStamp::stamp, 1, "seconds since 1970 UTC of the run that spooled the session"},
  }};

// The stamp's 4 bytes, the session as a ring slot holds it, and the CRC-32
// of those 136 bytes (record/stamped_session.h).
inline constexpr StampedSessionLayout<SpoolStamp, 1> kSpoolEntryLayout{kSpoolStampFields, 4};
static_assert(tiles(kSpoolStampFields, kSpoolEntryLayout.sessionAt));
constexpr std::size_t kSpoolSessionAt = kSpoolEntryLayout.sessionAt;
constexpr std::size_t kSpoolCheckAt = kSpoolEntryLayout.checkAt();
constexpr std::size_t kSpoolEntrySize = kSpoolEntryLayout.size();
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
