#include "record/history_entry.h"

#include <algorithm>

#include "record/checksum.h"
#include "record/coding.h"

namespace harvane::record {

namespace {

// Four characters as the little-endian integer whose bytes they are, so the
// file starts with readable text.
constexpr std::uint32_t tag(const char (&text)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

}  // namespace

HistoryFileHeader currentHistoryHeader() {
  return {tag("Harv"), tag("Hist"), kHistoryVersion, static_cast<std::uint32_t>(kHistoryEntrySize)};
}

HistoryFileHeaderBytes encode(const HistoryFileHeader& header) {
  HistoryFileHeaderBytes b{};
  encodeFields(header, kHistoryFileHeaderFields, b.data());
  return b;
}

HistoryFileHeader decodeHistoryHeader(const unsigned char* bytes) {
  return decodeFields(kHistoryFileHeaderFields, bytes);
}

HistoryEntryBytes encode(const HistoryEntry& entry) {
  HistoryEntryBytes b{};
  encodeFields(entry.stamp, kHistoryStampFields, b.data());
  const SessionRecordBytes session = encode(entry.session);
  std::copy(session.begin(), session.end(), b.begin() + kHistorySessionAt);
  coding::put32(b.data() + kHistoryCheckAt, crc32(b.data(), kHistoryCheckAt));
  return b;
}

bool entryIsWhole(const unsigned char* bytes) {
  return coding::get32(bytes + kHistoryCheckAt) == crc32(bytes, kHistoryCheckAt);
}

HistoryEntry decodeHistoryEntry(const unsigned char* bytes) {
  HistoryEntry entry;
  entry.stamp = decodeFields(kHistoryStampFields, bytes);
  SessionRecordBytes session;
  std::copy_n(bytes + kHistorySessionAt, session.size(), session.begin());
  entry.session = decode(session);
  return entry;
}

}  // namespace harvane::record
