#include "stats/history_recent.h"

#include <algorithm>
#include <vector>

#include "stats/history.h"

namespace harvane::stats {

void forEachHistoryEntryNewestFirst(platform::File& file,
                                    const std::function<bool(const record::HistoryEntry&)>& visit) {
  const HistoryEnd end = readHistoryEnd(file);
  std::uint64_t left = end.entries;
  // A display of the last days mostly stops within the first reads.
  std::uint64_t batch = 64;
  std::vector<unsigned char> buffer;
  while (left > 0) {
    const std::uint64_t n = std::min(batch, left);
    left -= n;
    buffer.resize(n * record::kHistoryEntrySize);
    file.seek(static_cast<std::int64_t>(record::kHistoryFileHeaderSize + left * record::kHistoryEntrySize),
              platform::Whence::Start);
    if (file.read(reinterpret_cast<char*>(buffer.data()), buffer.size()) != buffer.size()) {
      throw platform::IoError("read", "", "the history ends early");
    }
    for (std::uint64_t i = n; i-- > 0;) {
      // Damage further back is no entry either: its time would end the
      // walk early, or its session would be shown.
      const unsigned char* entry = buffer.data() + i * record::kHistoryEntrySize;
      if (record::entryIsWhole(entry) && !visit(record::decodeHistoryEntry(entry))) return;
    }
    batch = std::min<std::uint64_t>(batch * 4, 4096);
  }
}

}  // namespace harvane::stats
