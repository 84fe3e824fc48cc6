/*
 * Checks the slot's byte layout, the cutting of texts, the split of kinds into callers and mail,
 * and the digit writers. The codec tests share the record from everyFieldSet; the layout test
 * reads its bytes with le16 and le32 rather than the coding functions, so an error made alike in
 * writing and reading still shows.
 */
#include "record/session_record.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "testsupport/records.h"

namespace harvane::record {
namespace {

// Many values have a different number in each byte, so a swapped byte or a shifted field shows:
// 0x08090a0b must lie in the slot as 0b 0a 09 08. The negative values and those with the top bit
// set check that signs and full unsigned range survive.
SessionRecord everyFieldSet() {
  return testing::sessionRecord({
      {"node", -2},  // 0xfffe
      {"kind", 3}, {"downloads", 0x0405}, {"downloadBytes", 0x08090a0b},
      {"uploads", -32768},  // 0x8000
      {"uploadBytes", -1}, {"messagesLeft", 0x1415}, {"chatUsed", 1}, {"newUser", 1}, {"security", 0x1a1b},
      {"connectRate", 28800}, {"reportedCalls", 0x21222324}, {"userName", "ANNA LEE"}, {"location", "OSLO"},
      {"startDate", 971506}, {"startTime", 872}, {"endDate", 0x61626364}, {"endTime", 0x65666768},
      {"logStart", 0xdeadbeef}, {"logEnd", 0x80000000}});
}

std::uint32_t le32(const SessionRecordBytes& b, std::size_t at) {
  // The last byte is cast before its shift because it would otherwise promote to int, which cannot
  // hold 0xde shifted left by 24.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t le16(const SessionRecordBytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

TEST(SessionRecordCodec, PutsEveryFieldAtItsOffsetLittleEndian) {
  SessionRecordBytes b = encode(everyFieldSet());
  static_assert(sizeof(b) == 132);
  EXPECT_EQ(le16(b, 0), 0xfffe);
  EXPECT_EQ(le16(b, 2), 3);
  EXPECT_EQ(le16(b, 4), 0x0405);
  EXPECT_EQ(le16(b, 6), 0);
  EXPECT_EQ(le32(b, 8), 0x08090a0bu);
  EXPECT_EQ(le16(b, 12), 0x8000);
  EXPECT_EQ(le16(b, 14), 0);
  EXPECT_EQ(le32(b, 16), 0xffffffffu);
  EXPECT_EQ(le16(b, 20), 0x1415);
  EXPECT_EQ(le16(b, 22), 1);
  EXPECT_EQ(le16(b, 24), 1);
  EXPECT_EQ(le16(b, 26), 0x1a1b);
  EXPECT_EQ(le32(b, 28), 28800u);
  EXPECT_EQ(le32(b, 32), 0x21222324u);
  // Nine bytes take in the zero behind the eight letters, so the text's end is checked too.
  EXPECT_EQ(std::memcmp(&b[36], "ANNA LEE\0", 9), 0);
  EXPECT_EQ(std::memcmp(&b[62], "OSLO\0", 5), 0);
  EXPECT_EQ(le32(b, 88), 971506u);
  EXPECT_EQ(le32(b, 92), 872u);
  EXPECT_EQ(le32(b, 96), 0x61626364u);
  EXPECT_EQ(le32(b, 100), 0x65666768u);
  EXPECT_EQ(le32(b, 104), 0xdeadbeefu);
  EXPECT_EQ(le32(b, 108), 0x80000000u);
  for (std::size_t i = 112; i < 132; ++i) EXPECT_EQ(b[i], 0) << "reserved byte " << i;
}

TEST(SessionRecordCodec, DecodesWhatItEncodes) {
  SessionRecord r = everyFieldSet();
  EXPECT_EQ(decode(encode(r)), r);
  EXPECT_EQ(encode(SessionRecord{}), SessionRecordBytes{}) << "a fresh record is all zero";
}

TEST(TextField, CutsAtTwentyFiveAndKeepsBytesBehindTheZero) {
  TextField field{};
  // Of these 30 characters the first 25, A to Y, stay.
  storeText(field, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  EXPECT_EQ(textOf(field), "ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(field[25], '\0');
  storeText(field, "SHORT");
  EXPECT_EQ(textOf(field), "SHORT");
  // SHORT fills bytes 0 to 4 and its zero byte 5, so byte 6 is the first one left from the longer
  // text.
  EXPECT_EQ(field[6], 'G') << "an earlier, longer text stays behind the zero";
  storeText(field, "");
  EXPECT_EQ(textOf(field), "");
}

// A session is a caller's or mail, never neither nor both: kinds that no
// run writes (a damaged or foreign slot) count as mail, as the file's
// totals count them.
TEST(SessionKinds, EveryKindIsACallerOrMail) {
  const struct {
    std::int16_t kind;
    bool caller;
  } cases[] = {{1, true}, {2, false}, {3, false}, {0, false}, {4, false}, {-1, false}, {32767, false}};
  for (const auto& c : cases) {
    SessionRecord r;
    r.kind = c.kind;
    EXPECT_EQ(r.isCaller(), c.caller) << c.kind;
    EXPECT_EQ(r.isMail(), !c.caller) << c.kind;
  }
}

// The digits of dates and times are written as printf's %02d and %04d
// write them, for the values a date holds and those a damaged one may.
TEST(Digits, AreWhatPrintfWrites) {
  // The values sit on both sides of where the writers switch to snprintf: -1 and 0, 99 and 100,
  // 9999 and 10000.
  const long long values[] = {LLONG_MIN, -10000, -100, -99, -10, -9, -1, 0, 1, 9, 10, 42, 99, 100,
                              999,       1000,   9999, 10000, 123456, LLONG_MAX};
  for (const long long v : values) {
    char two[32], four[32];
    std::snprintf(two, sizeof two, "%02lld", v);
    std::snprintf(four, sizeof four, "%04lld", v);
    // The x already there shows that the digits are appended and do not replace the string.
    std::string out = "x";
    appendTwoDigits(out, v);
    EXPECT_EQ(out, std::string("x") + two) << v;
    out.clear();
    appendFourDigits(out, v);
    EXPECT_EQ(out, four) << v;
  }
  // Damaged numbers must match printf as well: -305 as a date is -5--3-00, and 1440 minutes is
  // 24:00, not wrapped to midnight.
  const std::int32_t numbers[] = {INT32_MIN, -260512, -305, -1, 0, 1, 1439, 1440, 10126, 260512, 991231, 1000000, INT32_MAX};
  for (const std::int32_t n : numbers) {
    char date[64], time[64];
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", n % 100, n / 100 % 100, n / 10000);
    std::snprintf(time, sizeof time, "%02d:%02d", n / 60, n % 60);
    EXPECT_EQ(hostDate(n), date) << n;
    EXPECT_EQ(hostTime(n), time) << n;
  }
}

}  // namespace
}  // namespace harvane::record
