/*
 * Encodes and decodes the 364-byte block by nesting tables: the part tables give each part's
 * offset and member, and the field tables lay out its inside. The label helpers format, store and
 * read the date text those parts carry.
 */
#include "record/stats_block.h"

#include <algorithm>
#include <cstdio>

namespace harvane::record {

StatsBlockBytes encode(const StatsBlock& b) {
  StatsBlockBytes out{};
  encodeFields(b.header, kHeaderFields, out.data());
  for (const auto& part : kTotalsParts) encodeFields(b.*part.member, kTotalsFields, out.data() + part.offset);
  for (const auto& part : kPeaksParts) {
    for (const auto& peak : kPeakFields) {
      // Offsets add up: the mail uploads peak starts at 268 + 48 = 316.
      encodeFields((b.*part.member).*peak.entry, kPeakEntryFields, out.data() + part.offset + peak.offset);
    }
  }
  return out;
}

StatsBlock decode(const StatsBlockBytes& bytes) {
  StatsBlock b;
  b.header = decodeFields(kHeaderFields, bytes.data());
  for (const auto& part : kTotalsParts) b.*part.member = decodeFields(kTotalsFields, bytes.data() + part.offset);
  for (const auto& part : kPeaksParts) {
    for (const auto& peak : kPeakFields) {
      (b.*part.member).*peak.entry = decodeFields(kPeakEntryFields, bytes.data() + part.offset + peak.offset);
    }
  }
  return b;
}

std::string dateLabelText(const std::tm& local) {
  char text[40];
  // Uses the tm fields unadjusted, so March is 02 and the year 2000 prints as 100.
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", local.tm_mday, local.tm_mon, local.tm_year);
  return text;
}

void storeLabel(DateLabel& label, std::string_view text) {
  std::size_t n = std::min(text.size(), label.size() - 1);
  std::copy_n(text.data(), n, label.data());
  label[n] = '\0';
}

std::string_view labelOf(const DateLabel& label) {
  return std::string_view(label.data(), ::strnlen(label.data(), label.size()));
}

}  // namespace harvane::record
