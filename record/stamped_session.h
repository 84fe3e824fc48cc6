// The entries that hold a session with a stamp of their own: a stamp laid
// out by its field table, then the session as a ring slot holds it, then
// the CRC-32 of all of that, which tells an entry written whole from one
// that a power cut tore at a sector boundary or left as zeros. The history
// entry and the spool entry are such entries.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "record/checksum.h"
#include "record/coding.h"
#include "record/layout.h"
#include "record/session_record.h"

namespace harvane::record {

template <class Stamp, std::size_t N>
struct StampedSessionLayout {
  const std::array<Field<Stamp>, N>& stampFields;
  std::size_t sessionAt;  // the stamp's size
  constexpr std::size_t checkAt() const { return sessionAt + kSessionRecordSize; }
  constexpr std::size_t size() const { return checkAt() + 4; }
};

template <class Stamp, std::size_t N>
void encodeStamped(const StampedSessionLayout<Stamp, N>& layout, const Stamp& stamp, const SessionRecord& session,
                   unsigned char* out) {
  encodeFields(stamp, layout.stampFields, out);
  const SessionRecordBytes slot = encode(session);
  std::copy(slot.begin(), slot.end(), out + layout.sessionAt);
  coding::put32(out + layout.checkAt(), crc32(out, layout.checkAt()));
}

template <class Stamp, std::size_t N>
void decodeStamped(const StampedSessionLayout<Stamp, N>& layout, const unsigned char* bytes, Stamp& stamp,
                   SessionRecord& session) {
  stamp = decodeFields(layout.stampFields, bytes);
  SessionRecordBytes slot;
  std::copy_n(bytes + layout.sessionAt, slot.size(), slot.begin());
  session = decode(slot);
}

// Do the entry's bytes match their check: was it written whole?
template <class Stamp, std::size_t N>
bool stampedIsWhole(const StampedSessionLayout<Stamp, N>& layout, const unsigned char* bytes) {
  return coding::get32(bytes + layout.checkAt()) == crc32(bytes, layout.checkAt());
}

}  // namespace harvane::record
