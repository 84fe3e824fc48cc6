#include "stats/history.h"

#include <algorithm>
#include <vector>

namespace harvane::stats {

namespace {

using record::kHistoryEntrySize;
using record::kHistoryFileHeaderSize;

// Judges the first bytes of the file, `got` of them, and says whether it
// holds a whole header. Fewer bytes than a header are a creation cut short
// only when they are the start of the header this version writes.
bool judgeHeader(const unsigned char* bytes, std::size_t got) {
  const record::HistoryFileHeaderBytes ours = record::encode(record::currentHistoryHeader());
  if (got < kHistoryFileHeaderSize) {
    if (!std::equal(bytes, bytes + got, ours.begin())) throw HistoryError("not a Harvane history file");
    return false;
  }
  const record::HistoryFileHeader header = record::decodeHistoryHeader(bytes);
  const record::HistoryFileHeader current = record::currentHistoryHeader();
  if (header.magic != current.magic || header.format != current.format) {
    throw HistoryError("not a Harvane history file");
  }
  if (header.version != current.version || header.entrySize != current.entrySize) {
    throw HistoryError("history version " + std::to_string(header.version) + " with entries of " +
                       std::to_string(header.entrySize) + " bytes is not one this version of Harvane knows");
  }
  return true;
}

bool readHeader(platform::File& file) {
  unsigned char bytes[kHistoryFileHeaderSize];
  file.seek(0, platform::Whence::Start);
  const std::size_t got = file.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  return judgeHeader(bytes, got);
}

}  // namespace

HistoryEnd readHistoryEnd(platform::File& file) {
  HistoryEnd end;
  end.size = file.seek(0, platform::Whence::End);
  end.started = readHeader(file);
  if (!end.started) return end;
  end.entries = (end.size - kHistoryFileHeaderSize) / kHistoryEntrySize;
  // Each entry is synced before the next is written, so only the last one
  // can be torn by a power cut; it is the tail the next append writes over.
  // (A file damaged further back costs a step back per damaged entry.)
  record::HistoryEntryBytes last;
  for (; end.entries > 0; --end.entries) {
    file.seek(static_cast<std::int64_t>(end.wholeSize() - kHistoryEntrySize), platform::Whence::Start);
    if (file.read(reinterpret_cast<char*>(last.data()), last.size()) != last.size()) {
      // Cut shorter while we read: whoever did so will be judged by the next run.
      throw platform::IoError("read", "", "the history ends early");
    }
    if (record::entryIsWhole(last.data())) {
      end.last = record::decodeHistoryEntry(last.data());
      break;
    }
  }
  return end;
}

void forEachHistoryEntryBytes(platform::File& file, const std::function<void(const unsigned char*)>& visit) {
  if (!readHeader(file)) return;
  constexpr std::size_t kEntriesPerRead = 4096;
  std::vector<unsigned char> buffer(kEntriesPerRead * kHistoryEntrySize);
  for (;;) {
    // Only the end of the file makes a read short; a torn last entry is left.
    const std::size_t got = file.read(reinterpret_cast<char*>(buffer.data()), buffer.size());
    const std::size_t whole = got / kHistoryEntrySize;
    for (std::size_t i = 0; i < whole; ++i) {
      const unsigned char* entry = buffer.data() + i * kHistoryEntrySize;
      if (record::entryIsWhole(entry)) visit(entry);
    }
    if (got < buffer.size()) return;
  }
}

void forEachHistoryEntry(platform::File& file, const std::function<void(const record::HistoryEntry&)>& visit) {
  forEachHistoryEntryBytes(file, [&](const unsigned char* entry) { visit(record::decodeHistoryEntry(entry)); });
}

}  // namespace harvane::stats
