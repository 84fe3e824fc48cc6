/*
 * Pins the stored bytes of the history's header and of history and spool entries, so that a change
 * which still round-trips but alters the files is caught. One session is encoded in both kinds of
 * entry, and a shared loop then compares stamp, slot bytes and check, and flips bits to see the
 * check fail.
 */
#include "record/history_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record/checksum.h"
#include "record/spool_entry.h"
#include "testsupport/records.h"

namespace harvane::record {
namespace {

TEST(HistoryCodec, FileHeaderIsReadableTextThenVersionAndEntrySize) {
  const HistoryFileHeaderBytes b = encode(currentHistoryHeader());
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "HarvHist");
  // Version 1, then 0x90 = 144 bytes per entry. The explicit length 8 is needed because the text
  // contains zero bytes.
  EXPECT_EQ(std::string(b.begin() + 8, b.end()), std::string("\x01\0\0\0\x90\0\0\0", 8));
  EXPECT_EQ(decodeHistoryHeader(b.data()), currentHistoryHeader());
}

// The history's entries and the spool's: each its stamp, then the session
// as a ring slot holds it, then the check of all that comes before it.
TEST(StampedEntryCodec, EntryIsTheStampThenTheSlotBytesAsTheyAre) {
  const SessionRecord session = testing::sessionRecord({{"node", 7}, {"userName", "ANNA LEE"}, {"logEnd", 0xfffffffe}});
  HistoryEntry history;
  // The offset -18000 is 0xFFFFB9B0 in two's complement, hence the bytes b0 b9 ff ff expected
  // below.
  history.stamp = {0x80000001u, -18000};  // past 2038, five hours west
  history.session = session;
  SpoolEntry spool;
  spool.stamp.stamp = 0x80000001u;
  spool.session = session;
  const HistoryEntryBytes h = encode(history);
  const SpoolEntryBytes s = encode(spool);
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    std::string stamp;
    bool decodes;
    bool (*whole)(const unsigned char*);
  } cases[] = {
      {"history", {h.begin(), h.end()}, std::string("\x01\0\0\x80\xb0\xb9\xff\xff", 8),
       decodeHistoryEntry(h.data()) == history, entryIsWhole},
      {"spool", {s.begin(), s.end()}, std::string("\x01\0\0\x80", 4), decodeSpoolEntry(s.data()) == spool,
       spoolEntryIsWhole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<unsigned char>& b = c.bytes;
    // The stamp's length is where the session begins: 8 for the history, 4 for the spool. The
    // check fills the last four bytes, from 140 in a history entry.
    const std::size_t at = c.stamp.size(), check = b.size() - 4;
    ASSERT_EQ(b.size(), at + kSessionRecordSize + 4);
    EXPECT_EQ(std::string(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(at)), c.stamp);
    const SessionRecordBytes slot = encode(session);
    EXPECT_TRUE(std::equal(slot.begin(), slot.end(), b.begin() + static_cast<std::ptrdiff_t>(at)))
        << "the session as a ring slot holds it";
    EXPECT_TRUE(c.decodes);
    EXPECT_EQ(crc32(b.data(), check),
              static_cast<std::uint32_t>(b[check] | b[check + 1] << 8 | b[check + 2] << 16 | b[check + 3] << 24))
        << "the check, little-endian, of all that comes before it";
    EXPECT_TRUE(c.whole(b.data()));
    // One bit is flipped at the edges of each part: the stamp's first byte, the session's first
    // and last, and the check's first and last.
    for (std::size_t changedAt : {std::size_t{0}, at, check - 1, check, check + 3}) {
      std::vector<unsigned char> changed = b;
      changed[changedAt] ^= 0x20;
      EXPECT_FALSE(c.whole(changed.data())) << "byte " << changedAt << " changed";
    }
  }
}

}  // namespace
}  // namespace harvane::record
