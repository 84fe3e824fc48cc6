#include "record/history_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "record/checksum.h"
#include "testsupport/records.h"

namespace harvane::record {
namespace {

TEST(HistoryCodec, FileHeaderIsReadableTextThenVersionAndEntrySize) {
  const HistoryFileHeaderBytes b = encode(currentHistoryHeader());
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "HarvHist");
  EXPECT_EQ(std::string(b.begin() + 8, b.end()), std::string("\x01\0\0\0\x90\0\0\0", 8));
  EXPECT_EQ(decodeHistoryHeader(b.data()), currentHistoryHeader());
}

TEST(HistoryCodec, EntryIsTheStampThenTheSlotBytesAsTheyAre) {
  HistoryEntry entry;
  entry.stamp = {0x80000001u, -18000};  // past 2038, five hours west
  entry.session = testing::sessionRecord({{"node", 7}, {"userName", "ANNA LEE"}, {"logEnd", 0xfffffffe}});
  const HistoryEntryBytes b = encode(entry);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), std::string("\x01\0\0\x80\xb0\xb9\xff\xff", 8));
  const SessionRecordBytes slot = encode(entry.session);
  EXPECT_TRUE(std::equal(slot.begin(), slot.end(), b.begin() + 8)) << "the session as a ring slot holds it";
  EXPECT_EQ(decodeHistoryEntry(b.data()), entry);
  EXPECT_EQ(crc32(b.data(), 140), static_cast<std::uint32_t>(b[140] | b[141] << 8 | b[142] << 16 | b[143] << 24))
      << "the check, little-endian, of all that comes before it";
  EXPECT_TRUE(entryIsWhole(b.data()));
  for (std::size_t at : {0u, 8u, 139u, 140u, 143u}) {
    HistoryEntryBytes changed = b;
    changed[at] ^= 0x20;
    EXPECT_FALSE(entryIsWhole(changed.data())) << "byte " << at << " changed";
  }
}

}  // namespace
}  // namespace harvane::record
