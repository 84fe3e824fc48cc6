/*
 * Converts the block in front of the ring to and from its file bytes, field by field, so that
 * struct padding never reaches the file. Each put helper has a get helper with the same offsets,
 * and the two must change together. The date label helpers build a day's text and fit it into its
 * fixed array.
 */
#include "stats/layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "session/coding.h"

namespace harvane::stats {
namespace {

using namespace coding;

// The label is copied as all 12 bytes, including those behind its zero, so decoding and encoding
// again gives back the same bytes.
void putTotals(unsigned char* p, const DailyTotals& t) {
  put32(p + 0, t.stamp);
  std::memcpy(p + 4, t.dateLabel.data(), t.dateLabel.size());
  putS32(p + 16, t.downloads);
  putS32(p + 20, t.downloadBytes);
  putS32(p + 24, t.uploads);
  putS32(p + 28, t.uploadBytes);
  putS32(p + 32, t.messagesLeft);
  putS32(p + 36, t.calls);
}

DailyTotals getTotals(const unsigned char* p) {
  DailyTotals t;
  t.stamp = get32(p + 0);
  std::memcpy(t.dateLabel.data(), p + 4, t.dateLabel.size());
  t.downloads = getS32(p + 16);
  t.downloadBytes = getS32(p + 20);
  t.uploads = getS32(p + 24);
  t.uploadBytes = getS32(p + 28);
  t.messagesLeft = getS32(p + 32);
  t.calls = getS32(p + 36);
  return t;
}

void putEntry(unsigned char* p, const PeakEntry& e) {
  putS32(p, e.value);
  std::memcpy(p + 4, e.dateLabel.data(), e.dateLabel.size());
}

PeakEntry getEntry(const unsigned char* p) {
  PeakEntry e;
  e.value = getS32(p);
  std::memcpy(e.dateLabel.data(), p + 4, e.dateLabel.size());
  return e;
}

void putPeaks(unsigned char* p, const DailyPeaks& k) {
  putEntry(p + 0, k.calls);
  putEntry(p + 16, k.downloads);
  putEntry(p + 32, k.downloadBytes);
  putEntry(p + 48, k.uploads);
  putEntry(p + 64, k.uploadBytes);
  putEntry(p + 80, k.messagesLeft);
}

// Filled by position: reordering the members of DailyPeaks would silently swap totals here.
DailyPeaks getPeaks(const unsigned char* p) {
  return DailyPeaks{getEntry(p + 0),  getEntry(p + 16), getEntry(p + 32),
                    getEntry(p + 48), getEntry(p + 64), getEntry(p + 80)};
}

}  // namespace

// The parts leave no gap: the last peaks start at 268 and end at 364, the block's size.
StatsBlockBytes encode(const StatsBlock& b) {
  StatsBlockBytes out{};
  unsigned char* p = out.data();
  putS32(p + 0, b.header.newestSlot);
  putS32(p + 4, b.header.oldestSlot);
  putS32(p + 8, b.header.lastSlot);
  putTotals(p + 12, b.callersPreviousDay);
  putTotals(p + 52, b.mailPreviousDay);
  putTotals(p + 92, b.callersToday);
  putTotals(p + 132, b.mailToday);
  putPeaks(p + 172, b.callerPeaks);
  putPeaks(p + 268, b.mailPeaks);
  return out;
}

StatsBlock decode(const StatsBlockBytes& bytes) {
  const unsigned char* p = bytes.data();
  StatsBlock b;
  b.header = StatsHeader{getS32(p + 0), getS32(p + 4), getS32(p + 8)};
  b.callersPreviousDay = getTotals(p + 12);
  b.mailPreviousDay = getTotals(p + 52);
  b.callersToday = getTotals(p + 92);
  b.mailToday = getTotals(p + 132);
  b.callerPeaks = getPeaks(p + 172);
  b.mailPeaks = getPeaks(p + 268);
  return b;
}

// Month and year go in uncorrected, so 22 December 2026 becomes 22-11-126.
std::string dateLabelText(const std::tm& local) {
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", local.tm_mday, local.tm_mon, local.tm_year);
  return text;
}

// Keeps at most 11 characters, so the zero fits even when a longer text is cut.
void storeLabel(DateLabel& label, const std::string& text) {
  std::size_t n = std::min(text.size(), label.size() - 1);
  std::copy_n(text.data(), n, label.data());
  label[n] = '\0';
}

}  // namespace harvane::stats
