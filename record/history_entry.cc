/*
 * Turns the history's file header and entries into their stored bytes and back. The field tables
 * and the entry layout in the header file drive both directions, so a change of layout belongs
 * there. Decoding an entry does not test its check; a caller that needs a whole entry asks
 * entryIsWhole first.
 */
#include "record/history_entry.h"

namespace harvane::record {

namespace {

// Four characters as the little-endian integer whose bytes they are, so the
// file starts with readable text.
constexpr std::uint32_t tag(const char (&text)[5]) {
  // Going through unsigned char keeps a character above 0x7F from sign-extending over the other
  // bytes. "Harv" gives 0x76726148, stored as 48 61 72 76.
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
  encodeStamped(kHistoryEntryLayout, entry.stamp, entry.session, b.data());
  return b;
}

bool entryIsWhole(const unsigned char* bytes) { return stampedIsWhole(kHistoryEntryLayout, bytes); }

HistoryEntry decodeHistoryEntry(const unsigned char* bytes) {
  HistoryEntry entry;
  decodeStamped(kHistoryEntryLayout, bytes, entry.stamp, entry.session);
  return entry;
}

}  // namespace harvane::record
