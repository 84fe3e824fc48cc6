/*
 * Pins the block's bytes at literal offsets, then checks the round trip and the date labels.
 * everyFieldSet builds a block from totals and peaks, which count up from a base so that a number
 * tells which field it came from. The layout test repeats that arithmetic against the raw bytes
 * instead of using the offset tables, so a moved table row fails here.
 */
#include "record/stats_block.h"

#include <gtest/gtest.h>

#include <cstring>

namespace harvane::record {
namespace {

std::uint32_t le32(const StatsBlockBytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

DailyTotals totals(std::uint32_t base) {
  DailyTotals t;
  t.stamp = base;
  storeLabel(t.dateLabel, "22-11-126");
  // The steps from base follow the file's field order, downloads first and calls last, which the
  // layout test's loop relies on.
  t.downloads = static_cast<std::int32_t>(base + 1);
  t.downloadBytes = static_cast<std::int32_t>(base + 2);
  t.uploads = static_cast<std::int32_t>(base + 3);
  t.uploadBytes = static_cast<std::int32_t>(base + 4);
  t.messagesLeft = static_cast<std::int32_t>(base + 5);
  t.calls = static_cast<std::int32_t>(base + 6);
  return t;
}

DailyPeaks peaks(std::int32_t base) {
  DailyPeaks p;
  // Listed in file order by hand; the index becomes both the value's step and the label's day.
  PeakEntry* entries[] = {&p.calls, &p.downloads, &p.downloadBytes, &p.uploads, &p.uploadBytes, &p.messagesLeft};
  for (int i = 0; i < 6; ++i) {
    entries[i]->value = base + i;
    storeLabel(entries[i]->dateLabel, "0" + std::to_string(i) + "-02-97");
  }
  return p;
}

StatsBlock everyFieldSet() {
  StatsBlock b;
  b.header = StatsHeader{7, -2, 1000};
  b.callersPreviousDay = totals(0x100);
  b.mailPreviousDay = totals(0x200);
  b.callersToday = totals(0xF0000000);  // a stamp past 2038
  b.mailToday = totals(0x400);
  b.callerPeaks = peaks(10);
  b.mailPeaks = peaks(-20);
  return b;
}

TEST(StatsLayout, PutsEveryBlockAtItsOffset) {
  StatsBlockBytes b = encode(everyFieldSet());
  EXPECT_EQ(le32(b, 0), 7u);
  EXPECT_EQ(le32(b, 4), 0xfffffffeu);
  EXPECT_EQ(le32(b, 8), 1000u);
  const std::size_t totalsAt[] = {12, 52, 92, 132};
  const std::uint32_t bases[] = {0x100, 0x200, 0xF0000000, 0x400};
  for (int i = 0; i < 4; ++i) {
    std::size_t at = totalsAt[i];
    EXPECT_EQ(le32(b, at), bases[i]) << at;
    EXPECT_EQ(std::memcmp(&b[at + 4], "22-11-126\0\0\0", 12), 0) << at;
    // The six counts follow the 16 bytes of stamp and label: f = 5 reads calls at 36 bytes into
    // the part and expects the base plus 6.
    for (std::uint32_t f = 0; f < 6; ++f) EXPECT_EQ(le32(b, at + 16 + 4 * f), bases[i] + f + 1) << at;
  }
  const std::size_t peaksAt[] = {172, 268};
  const std::int32_t peakBases[] = {10, -20};
  for (int i = 0; i < 2; ++i) {
    for (int e = 0; e < 6; ++e) {
      // An entry takes 16 bytes: the last mail peak is at 268 + 80 = 348 and holds -20 + 5 = -15.
      std::size_t at = peaksAt[i] + 16 * static_cast<std::size_t>(e);
      EXPECT_EQ(static_cast<std::int32_t>(le32(b, at)), peakBases[i] + e) << at;
      std::string label = "0" + std::to_string(e) + "-02-97";
      EXPECT_EQ(std::memcmp(&b[at + 4], label.c_str(), 9), 0) << at;
    }
  }
}

TEST(StatsLayout, DecodesWhatItEncodesKeepingEveryLabelByte) {
  StatsBlock block = everyFieldSet();
  // The zero at index 2 ends the text, but the nine bytes behind it must survive the round trip.
  block.mailToday.dateLabel = {'1', '-', '\0', 'x', 'y', 'z', 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(decode(encode(block)), block);
  EXPECT_EQ(encode(StatsBlock{}), StatsBlockBytes{});
}

TEST(DateLabel, CountsMonthsFromZeroAndYearsFrom1900) {
  struct Case {
    int mday, mon, year;
    const char* text;
  } cases[] = {
      {5, 2, 97, "05-02-97"},
      {1, 0, 100, "01-00-100"},
      {22, 11, 126, "22-11-126"},
      {31, 11, 206, "31-11-206"},
  };
  for (const auto& c : cases) {
    std::tm tm{};
    tm.tm_mday = c.mday;
    tm.tm_mon = c.mon;
    tm.tm_year = c.year;
    EXPECT_EQ(dateLabelText(tm), c.text);
  }
  DateLabel label;
  label.fill('#');
  // Eight characters and a zero at index 8 leave the last three '#' in place.
  storeLabel(label, "05-02-97");
  EXPECT_EQ(std::string(label.data(), 12), std::string("05-02-97\0###", 12)) << "bytes behind the zero stay";
}

}  // namespace
}  // namespace harvane::record
