#include "record/history_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/records.h"

namespace harvane::record {
namespace {

TEST(HistoryCodec, FileHeaderIsReadableTextThenVersionAndEntrySize) {
  const HistoryFileHeaderBytes b = encode(currentHistoryHeader());
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "HarvHist");
  EXPECT_EQ(std::string(b.begin() + 8, b.end()), std::string("\x01\0\0\0\x8c\0\0\0", 8));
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
}

}  // namespace
}  // namespace harvane::record
