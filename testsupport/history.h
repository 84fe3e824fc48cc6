// What a history file holds, and whether it keeps up with callerlog.dat's
// ring as the append promises, after runs that failed or were killed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/memory_file.h"
#include "record/history_entry.h"
#include "stats/history.h"
#include "testsupport/ring.h"
#include "testsupport/stats_file.h"

namespace harvane::testing {

// The whole entries of a history, oldest first; throws HistoryError for a
// file that is not one.
inline std::vector<record::HistoryEntry> historyEntries(const std::string& file) {
  platform::MemoryFileSystem fs;
  fs.put("history", file);
  auto open = fs.openShared("history");
  std::vector<record::HistoryEntry> out;
  stats::forEachHistoryEntry(*open, [&](const record::HistoryEntry& e) { out.push_back(e); });
  return out;
}

inline std::string historyFileOf(const std::vector<record::HistoryEntry>& entries) {
  const record::HistoryFileHeaderBytes header = record::encode(record::currentHistoryHeader());
  std::string out(header.begin(), header.end());
  for (const auto& e : entries) {
    const record::HistoryEntryBytes bytes = record::encode(e);
    out.append(bytes.begin(), bytes.end());
  }
  return out;
}

// Does the history hold no session twice, and, from the first session of
// the ring that it holds on, every later session of the ring, in ring
// order? (The sessions before that one are those the ring has let go, or
// that were recorded before the history was kept.)
inline ::testing::AssertionResult historyKeepsUpWithRing(const std::string& history, const std::string& stats) {
  std::vector<record::HistoryEntry> entries;
  try {
    entries = historyEntries(history);
  } catch (const stats::HistoryError& e) {
    return ::testing::AssertionFailure() << "not a history: " << e.what();
  }
  std::set<std::string> seen;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!seen.insert(bytesOf(entries[i].session)).second) {
      return ::testing::AssertionFailure() << "entry " << i << " holds a session that an earlier entry holds";
    }
  }
  std::vector<record::SessionRecord> ring = shownSessions(stats);
  std::reverse(ring.begin(), ring.end());
  const auto first = std::find_if(ring.begin(), ring.end(),
                                  [&](const record::SessionRecord& s) { return seen.count(bytesOf(s)) != 0; });
  if (first == ring.end()) {
    return ::testing::AssertionFailure() << "the history holds none of the ring's " << ring.size() << " sessions";
  }
  std::vector<record::SessionRecord> tail;
  for (const auto& e : entries) {
    if (std::find(first, ring.end(), e.session) != ring.end()) tail.push_back(e.session);
  }
  if (!std::equal(first, ring.end(), tail.begin(), tail.end())) {
    return ::testing::AssertionFailure() << "the history holds " << tail.size() << " of the ring's last "
                                         << (ring.end() - first) << " sessions, or out of their order";
  }
  // What the ring holds is the history's end: nothing after it.
  if (!(entries.back().session == ring.back())) {
    return ::testing::AssertionFailure() << "the history does not end with the ring's newest session";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace harvane::testing
