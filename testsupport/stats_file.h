// Reading callerlog.dat back in tests, through the project's own codecs.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "record/session_record.h"
#include "record/stats_block.h"

namespace harvane::testing {

// Converts between the bytes of a statistics file held in a string and its decoded records. Both
// decoding helpers start from a zeroed buffer and copy only what the file has, so an empty or
// short file reads as if padded with zeros.
inline record::StatsBlock blockOf(const std::string& file) {
  record::StatsBlockBytes bytes{};
  std::memcpy(bytes.data(), file.data(), std::min(file.size(), bytes.size()));
  return record::decode(bytes);
}

inline record::SessionRecord slotOf(const std::string& file, std::int32_t slot) {
  record::SessionRecordBytes bytes{};
  std::size_t at = static_cast<std::size_t>(record::slotOffset(slot));
  // A slot that begins at or past the end stays all zeros; one cut off by the end keeps its first
  // bytes.
  if (at < file.size()) std::memcpy(bytes.data(), file.data() + at, std::min(bytes.size(), file.size() - at));
  return record::decode(bytes);
}

// The 132 bytes of a slot as the file holds them.
inline std::string slotBytesOf(const std::string& file, std::int32_t slot) {
  // Unlike slotOf, this throws std::out_of_range when the slot starts past the end.
  return file.substr(static_cast<std::size_t>(record::slotOffset(slot)), record::kSlotSize);
}

inline std::string bytesOf(const record::StatsBlock& block) {
  record::StatsBlockBytes bytes = record::encode(block);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline std::string bytesOf(const record::SessionRecord& record) {
  record::SessionRecordBytes bytes = record::encode(record);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace harvane::testing
