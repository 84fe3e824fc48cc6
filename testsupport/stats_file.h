// Reading callerlog.dat back in tests, through the project's own codecs.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "session/session_record.h"
#include "stats/layout.h"

namespace harvane::testing {

inline stats::StatsBlock blockOf(const std::string& file) {
  stats::StatsBlockBytes bytes{};
  std::memcpy(bytes.data(), file.data(), std::min(file.size(), bytes.size()));
  return stats::decode(bytes);
}

inline session::SessionRecord slotOf(const std::string& file, std::int32_t slot) {
  session::SessionRecordBytes bytes{};
  std::size_t at = static_cast<std::size_t>(stats::slotOffset(slot));
  if (at < file.size()) std::memcpy(bytes.data(), file.data() + at, std::min(bytes.size(), file.size() - at));
  return session::decode(bytes);
}

inline std::string bytesOf(const stats::StatsBlock& block) {
  stats::StatsBlockBytes bytes = stats::encode(block);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline std::string bytesOf(const session::SessionRecord& record) {
  session::SessionRecordBytes bytes = session::encode(record);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace harvane::testing
