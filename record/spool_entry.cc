/*
 * Binds the stamped-session functions to kSpoolEntryLayout, so encoding, decoding and the check
 * share one set of offsets.
 */
#include "record/spool_entry.h"

namespace harvane::record {

SpoolEntryBytes encode(const SpoolEntry& entry) {
  SpoolEntryBytes b{};
  encodeStamped(kSpoolEntryLayout, entry.stamp, entry.session, b.data());
  return b;
}

// Reads the first 136 bytes and leaves the check untested; spoolEntryIsWhole answers that.
SpoolEntry decodeSpoolEntry(const unsigned char* bytes) {
  SpoolEntry entry;
  decodeStamped(kSpoolEntryLayout, bytes, entry.stamp, entry.session);
  return entry;
}

bool spoolEntryIsWhole(const unsigned char* bytes) { return stampedIsWhole(kSpoolEntryLayout, bytes); }

}  // namespace harvane::record
