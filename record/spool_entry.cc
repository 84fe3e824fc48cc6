#include "record/spool_entry.h"

#include <algorithm>

#include "record/checksum.h"
#include "record/coding.h"

namespace harvane::record {

SpoolEntryBytes encode(const SpoolEntry& entry) {
  SpoolEntryBytes b{};
  encodeFields(entry.stamp, kSpoolStampFields, b.data());
  const SessionRecordBytes session = encode(entry.session);
  std::copy(session.begin(), session.end(), b.begin() + kSpoolSessionAt);
  coding::put32(b.data() + kSpoolCheckAt, crc32(b.data(), kSpoolCheckAt));
  return b;
}

SpoolEntry decodeSpoolEntry(const unsigned char* bytes) {
  SpoolEntry entry;
  entry.stamp = decodeFields(kSpoolStampFields, bytes);
  SessionRecordBytes session;
  std::copy_n(bytes + kSpoolSessionAt, session.size(), session.begin());
  entry.session = decode(session);
  return entry;
}

bool spoolEntryIsWhole(const unsigned char* bytes) {
  return coding::get32(bytes + kSpoolCheckAt) == crc32(bytes, kSpoolCheckAt);
}

}  // namespace harvane::record
