// History files for tests, written with the project's own encoder.
#pragma once

#include <string>
#include <vector>

#include "record/history_entry.h"

namespace harvane::testing {

// The file header, then each entry, oldest first.
inline std::string historyBytes(const std::vector<record::HistoryEntry>& entries) {
  const auto header = record::encode(record::currentHistoryHeader());
  std::string out(header.begin(), header.end());
  for (const auto& e : entries) {
    const auto b = record::encode(e);
    out.append(b.begin(), b.end());
  }
  return out;
}

}  // namespace harvane::testing
