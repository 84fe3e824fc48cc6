/*
 * Pins the 140-byte spool entry: stamp, slot bytes and check at their offsets, a round trip, and
 * rejection of altered bytes.
 */
#include "record/spool_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "record/checksum.h"
#include "testsupport/records.h"

namespace harvane::record {
namespace {

TEST(SpoolCodec, EntryIsTheStampThenTheSlotBytesThenTheirCheck) {
  SpoolEntry entry;
  entry.stamp.stamp = 0x80000001u;  // past 2038
  entry.session = testing::sessionRecord({{"node", 7}, {"userName", "ANNA LEE"}, {"logEnd", 0xfffffffe}});
  const SpoolEntryBytes b = encode(entry);
  // The explicit length keeps the zeros inside the literal, which would otherwise end the string
  // early.
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), std::string("\x01\0\0\x80", 4));
  const SessionRecordBytes slot = encode(entry.session);
  EXPECT_TRUE(std::equal(slot.begin(), slot.end(), b.begin() + 4)) << "the session as a ring slot holds it";
  EXPECT_EQ(decodeSpoolEntry(b.data()), entry);
  EXPECT_EQ(crc32(b.data(), 136), static_cast<std::uint32_t>(b[136] | b[137] << 8 | b[138] << 16 | b[139] << 24))
      << "the check, little-endian, of all that comes before it";
  EXPECT_TRUE(spoolEntryIsWhole(b.data()));
  // First byte of the stamp, first and last of the session, first and last of the check; byte 135
  // is reserved, so only the check notices its change.
  for (std::size_t at : {0u, 4u, 135u, 136u, 139u}) {
    SpoolEntryBytes changed = b;
    changed[at] ^= 0x20;
    EXPECT_FALSE(spoolEntryIsWhole(changed.data())) << "byte " << at << " changed";
  }
}

}  // namespace
}  // namespace harvane::record
