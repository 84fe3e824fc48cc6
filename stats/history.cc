#include "stats/history.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace harvane::stats {

namespace {

using record::kHistoryEntrySize;
using record::kHistoryFileHeaderSize;

// The lengths a creation writes: the header alone, or with the first entry.
// A power cut may land such a length and not its sector, leaving zeros.
constexpr std::uint64_t kCreationSizes[] = {kHistoryFileHeaderSize, kHistoryFileHeaderSize + kHistoryEntrySize};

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

std::uint64_t slotAt(std::uint64_t slot) { return kHistoryFileHeaderSize + slot * kHistoryEntrySize; }

}  // namespace

bool historyStarted(platform::File& file, std::uint64_t size) {
  unsigned char bytes[kHistoryFileHeaderSize + kHistoryEntrySize];
  file.seek(0, platform::Whence::Start);
  const std::size_t got = file.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  const bool creationSize =
      std::find(std::begin(kCreationSizes), std::end(kCreationSizes), size) != std::end(kCreationSizes);
  if (creationSize && got == size && std::all_of(bytes, bytes + got, [](unsigned char b) { return b == 0; })) {
    return false;
  }
  return judgeHeader(bytes, std::min<std::size_t>(got, kHistoryFileHeaderSize));
}

void forEachHistorySlotNewestFirst(platform::File& file, std::uint64_t slots,
                                   const std::function<bool(std::uint64_t slot, const unsigned char*)>& visit) {
  // Most walks stop within the first reads: a writer at the last entry, a
  // display at the start of its window. A display's window is thousands of
  // entries, read into one buffer of at most kMostBatch entries: a larger
  // one, new for each read, cost more in memory the kernel had to hand
  // over than the reads it saved.
  constexpr std::uint64_t kMostBatch = 512;
  std::uint64_t batch = 2;
  const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(std::min(slots, kMostBatch) * kHistoryEntrySize);
  while (slots > 0) {
    const std::uint64_t n = std::min(batch, slots);
    slots -= n;
    const std::size_t bytes = n * kHistoryEntrySize;
    file.seek(static_cast<std::int64_t>(slotAt(slots)), platform::Whence::Start);
    if (file.read(reinterpret_cast<char*>(buffer.get()), bytes) != bytes) {
      // Cut shorter while we read: whoever did so will be judged by the next run.
      throw platform::IoError("read", "", "the history ends early");
    }
    for (std::uint64_t i = n; i-- > 0;) {
      if (!visit(slots + i, buffer.get() + i * kHistoryEntrySize)) return;
    }
    batch = std::min(batch * 4, kMostBatch);
  }
}

HistoryEnd readHistoryEnd(platform::File& file) {
  HistoryEnd end;
  end.size = file.seek(0, platform::Whence::End);
  end.started = historyStarted(file, end.size);
  if (!end.started) return end;
  const std::uint64_t slots = (end.size - kHistoryFileHeaderSize) / kHistoryEntrySize;
  const bool ragged = (end.size - kHistoryFileHeaderSize) % kHistoryEntrySize != 0;
  forEachHistorySlotNewestFirst(file, slots, [&](std::uint64_t slot, const unsigned char* bytes) {
    if (!record::entryIsWhole(bytes)) return true;
    end.entries = slot + 1;
    end.last = record::decodeHistoryEntry(bytes);
    return false;
  });
  // Each entry is synced before the next is written, so a power cut tears
  // the last one only: it leaves fewer bytes than an entry behind whole
  // entries, or one entry's length that fails its check. Anything else was
  // done to the file by something else.
  const std::uint64_t failing = slots - end.entries;
  end.damaged = failing > 1 || (failing == 1 && ragged);
  return end;
}

std::string passedOverText(const HistorySkipped& skipped) {
  std::string text;
  if (skipped.entries > 0) {
    text = std::to_string(skipped.entries) + (skipped.entries == 1 ? " entry that fails its check (at byte "
                                                                   : " entries that fail their check (the first at byte ") +
           std::to_string(skipped.firstAt) + ")";
  }
  if (skipped.tailBytes > 0) {
    text += (text.empty() ? "the " : " and the ") + std::to_string(skipped.tailBytes) +
            " bytes behind its last whole entry (at byte " + std::to_string(skipped.tailAt) + ")";
  }
  return text.empty() ? text : "passed over " + text;
}

HistorySkipped forEachHistoryEntryBytes(platform::File& file, const std::function<void(const unsigned char*)>& visit,
                                        const std::function<void(std::uint64_t at, std::uint64_t entries)>& damaged) {
  HistorySkipped skipped;
  if (!historyStarted(file, file.seek(0, platform::Whence::End))) return skipped;
  file.seek(kHistoryFileHeaderSize, platform::Whence::Start);
  constexpr std::size_t kEntriesPerRead = 4096;
  std::vector<unsigned char> buffer(kEntriesPerRead * kHistoryEntrySize);
  std::uint64_t at = kHistoryFileHeaderSize;
  // Entries failing their check since the last whole one: damage when a
  // whole entry follows them, the tail when none does.
  std::uint64_t failing = 0, failingAt = 0;
  for (;;) {
    // Only the end of the file makes a read short.
    const std::size_t got = file.read(reinterpret_cast<char*>(buffer.data()), buffer.size());
    const std::size_t whole = got / kHistoryEntrySize;
    for (std::size_t i = 0; i < whole; ++i, at += kHistoryEntrySize) {
      const unsigned char* entry = buffer.data() + i * kHistoryEntrySize;
      if (!record::entryIsWhole(entry)) {
        if (failing++ == 0) failingAt = at;
        continue;
      }
      if (failing > 0) {
        if (skipped.entries == 0) skipped.firstAt = failingAt;
        skipped.entries += failing;
        if (damaged) damaged(failingAt, failing);
        failing = 0;
      }
      visit(entry);
    }
    if (got < buffer.size()) {
      skipped.tailAt = failing > 0 ? failingAt : at;
      skipped.tailBytes = failing * kHistoryEntrySize + (got - whole * kHistoryEntrySize);
      return skipped;
    }
  }
}

HistorySkipped forEachHistoryEntry(platform::File& file,
                                   const std::function<void(const record::HistoryEntry&)>& visit) {
  return forEachHistoryEntryBytes(file, [&](const unsigned char* entry) { visit(record::decodeHistoryEntry(entry)); });
}

std::vector<std::string> checkHistory(platform::File& file) {
  constexpr std::size_t kMostListed = 20;
  std::vector<std::string> problems;
  const HistoryEnd end = readHistoryEnd(file);
  if (!end.started) {
    if (end.size > 0) {
      problems.push_back("a creation cut short (" + std::to_string(end.size) +
                         " bytes and no whole header), which the next run starts anew");
    }
    return problems;
  }
  std::uint64_t unlisted = 0;
  forEachHistoryEntryBytes(file, [](const unsigned char*) {}, [&](std::uint64_t at, std::uint64_t entries) {
    if (problems.size() == kMostListed) {
      ++unlisted;
      return;
    }
    problems.push_back("damaged at byte " + std::to_string(at) + ": " + std::to_string(entries) +
                       (entries == 1 ? " entry fails its check" : " entries fail their check") +
                       ", passed over by every reader");
  });
  if (unlisted > 0) problems.push_back("and " + std::to_string(unlisted) + " more stretches of damage");
  const std::string behind = std::to_string(end.size - end.wholeSize()) + " bytes behind the last whole entry";
  if (end.damaged) {
    problems.push_back("damaged at byte " + std::to_string(end.wholeSize()) + ": " + behind +
                       " are more than a torn entry; no run extends the history until they are cut away");
  } else if (end.size > end.wholeSize()) {
    problems.push_back("a torn last entry at byte " + std::to_string(end.wholeSize()) + ": " + behind +
                       ", which the next run cuts away");
  }
  return problems;
}

}  // namespace harvane::stats
