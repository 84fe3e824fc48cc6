// What a reader sees of callerlog.dat, and whether a run that failed or was
// killed left what the update promises.
#pragma once

#include <string>
#include <vector>

#include "platform/memory_file.h"
#include "stats/stats_file.h"
#include "testsupport/records.h"
#include "testsupport/stats_file.h"

namespace harvane::testing {

// The sessions a reader shows, newest first; none for a file it refuses.
inline std::vector<record::SessionRecord> shownSessions(const std::string& file) {
  platform::MemoryFileSystem fs;
  fs.put("callerlog.dat", file);
  std::vector<record::SessionRecord> out;
  try {
    stats::StatsFile f = stats::loadStatsFile(fs, "callerlog.dat", std::chrono::milliseconds(0));
    for (std::int32_t slot : f.newestFirst()) out.push_back(f.session(slot));
  } catch (const stats::StatsError&) {
  }
  return out;
}

// A full ring made from a new file holding one session: every slot holds a
// session, of node 2 but the last, the newest, which is the new file's one.
inline std::string fullRingOf(const std::string& created) {
  std::string full = created;
  for (std::int32_t slot = 0; slot < 1000; ++slot) {
    full.replace(record::slotOffset(slot), record::kSlotSize,
                 bytesOf(sessionRecord({{"node", 2}, {"kind", 1}, {"logStart", slot}})));
  }
  full.replace(record::slotOffset(1000), record::kSlotSize, slotBytesOf(created, 0));
  record::StatsBlock block = blockOf(full);
  block.header = {1000, 0, 1000};
  full.replace(0, record::kBlockSize, bytesOf(block));
  return full;
}

// Do two files hold the same ring and header, whatever the times in their
// totals? Runs of the real program read the clock themselves.
inline bool sameRing(const std::string& a, const std::string& b) {
  return a.size() == b.size() && a.size() >= record::kBlockSize && a.compare(0, 12, b, 0, 12) == 0 &&
         a.compare(record::kBlockSize, std::string::npos, b, record::kBlockSize, std::string::npos) == 0;
}

// Is `now` what an update of `old` may leave when it stops anywhere, given
// `done`, what it makes when it goes through? Either `done` itself, or the
// old totals with the old sessions — in a full ring perhaps less the
// oldest, which the update lets go first. A creation (`old` empty) may
// leave nothing, or its reserved length of zeros, which counts as new.
inline bool oldOrNew(const std::string& old, const std::string& done, const std::string& now) {
  if (now == done || sameRing(now, done)) return true;
  if (old.empty()) return now.find_first_not_of('\0') == std::string::npos;
  if (now.size() < record::kBlockSize || now.compare(12, record::kBlockSize - 12, old, 12, record::kBlockSize - 12) != 0) {
    return false;
  }
  const auto before = shownSessions(old);
  const auto left = shownSessions(now);
  if (left == before) return true;
  const bool full = shownSessions(done).size() == before.size();
  return full && !before.empty() && left == std::vector<record::SessionRecord>(before.begin(), before.end() - 1);
}

}  // namespace harvane::testing
