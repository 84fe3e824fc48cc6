#include "stats/stats_file.h"

#include <algorithm>

namespace harvane::stats {

using record::kBlockSize;
using record::kNewFileSize;
using record::kSlotSize;
using record::slotOffset;
using record::StatsHeader;

// The newest slot wraps before it is compared with the oldest, so a full ring gives up its oldest
// session at the wrap too: {3, 0, 3} becomes {0, 1, 3}, and {2, 3, 3} becomes {3, 0, 3}.
record::StatsHeader advance(const StatsHeader& h) {
  std::int64_t newest = static_cast<std::int64_t>(h.newestSlot) + 1;
  std::int64_t oldest = h.oldestSlot;
  if (newest > h.lastSlot) newest = 0;
  if (newest == oldest) ++oldest;
  if (oldest > h.lastSlot) oldest = 0;
  return StatsHeader{static_cast<std::int32_t>(newest), static_cast<std::int32_t>(oldest), h.lastSlot};
}

std::optional<std::string> headerDamage(const StatsHeader& h, std::uint64_t size) {
  const std::string what = "damaged header (newestSlot " + std::to_string(h.newestSlot) + ", oldestSlot " +
                           std::to_string(h.oldestSlot) + ", lastSlot " + std::to_string(h.lastSlot) + ")";
  // Must come before advance() and slotOffset(), which need a lastSlot of at least 0.
  if (h.lastSlot < 0 || h.newestSlot < -1) return what;
  // Writing a slot extends a short file as far as a new file's length, or
  // by the one slot behind its end; further out, the header would blow the
  // file up.
  const std::int32_t next = advance(h).newestSlot;
  // A next slot that starts exactly at the end is an append and passes: with three slots the file
  // has 364 + 3 * 132 = 760 bytes, and slot 3 starts at 760.
  if (slotOffset(next) > size && slotOffset(next) + kSlotSize > kNewFileSize) {
    return what + ": slot " + std::to_string(next) + " lies beyond the end of the file";
  }
  // A ring larger than the file grows slot by slot behind its newest slot,
  // which the file must then hold. Text or noise taken for a header names
  // a ring and a newest slot far beyond the end.
  const std::uint64_t ringEnd = slotOffset(h.lastSlot) + kSlotSize;
  // Catches what the check above lets through: when newestSlot equals lastSlot the next slot is 0,
  // which looks harmless however large the ring claims to be. A newestSlot of -1 names no slot
  // that the file could be asked to hold.
  if (ringEnd > std::max(size + kSlotSize, kNewFileSize) && h.newestSlot >= 0 &&
      slotOffset(h.newestSlot) + kSlotSize > size) {
    return what + ": newestSlot " + std::to_string(h.newestSlot) + " lies beyond the end of the file";
  }
  return std::nullopt;
}

std::int32_t newestOf(const StatsHeader& h) {
  return h.newestSlot < 0 || h.newestSlot > h.lastSlot ? h.lastSlot : h.newestSlot;
}

std::int32_t oldestOf(const StatsHeader& h) {
  return h.oldestSlot < 0 || h.oldestSlot > h.lastSlot ? 0 : h.oldestSlot;
}

// For newestSlot 1, oldestSlot 2 and lastSlot 3 the runs are 1 to 0, then 3 to 2.
std::vector<SlotRun> newestFirstRuns(const StatsHeader& h) {
  const std::int32_t newest = newestOf(h);
  const std::int32_t oldest = oldestOf(h);
  if (oldest <= newest) return {{newest, oldest}};
  // Wrapped: newest back to 0, then the end back to oldest.
  return {{newest, 0}, {h.lastSlot, oldest}};
}

bool shows(const StatsHeader& h, std::int32_t slot) {
  for (const SlotRun& run : newestFirstRuns(h)) {
    if (slot <= run.high && slot >= run.low) return true;
  }
  return false;
}

bool isBlank(const record::StatsBlockBytes& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0; });
}

namespace {

bool slotBefore(std::int32_t i, const StatsFile::Slot& s) { return i < s.first; }
bool slotAfter(const StatsFile::Slot& s, std::int32_t i) { return s.first < i; }

}  // namespace

const record::SessionRecordBytes* StatsFile::find(std::int32_t i) const {
  const auto at = std::lower_bound(slots.begin(), slots.end(), i, slotAfter);
  return at != slots.end() && at->first == i ? &at->second : nullptr;
}

record::SessionRecord StatsFile::session(std::int32_t i) const {
  const record::SessionRecordBytes* bytes = find(i);
  if (bytes == nullptr) throw std::out_of_range(path + ": slot " + std::to_string(i) + " holds no session");
  return record::decode(*bytes);
}

std::vector<std::int32_t> StatsFile::newestFirst() const {
  if (damage) throw StatsError(path + ": " + *damage);
  std::vector<std::int32_t> order;
  // The used slots from `from` down to `to`, newest first.
  auto down = [&](std::int32_t from, std::int32_t to) {
    for (auto it = std::upper_bound(slots.begin(), slots.end(), from, slotBefore); it != slots.begin();) {
      --it;
      if (it->first < to) break;
      order.push_back(it->first);
    }
  };
  if (blank) return order;
  for (const SlotRun& run : newestFirstRuns(block.header)) down(run.high, run.low);
  return order;
}

// Leaves the file positioned at slot 0; loadStatsFile() reads on from there without a seek.
record::StatsBlockBytes readBlock(platform::File& file) {
  record::StatsBlockBytes bytes;
  file.seek(0, platform::Whence::Start);
  if (file.read(reinterpret_cast<char*>(bytes.data()), bytes.size()) != bytes.size()) {
    throw StatsError("read failed: the file ends early");
  }
  return bytes;
}

bool visitNewestFirst(platform::File& file, const record::StatsHeader& h, std::uint64_t size,
                      const std::function<bool(std::int32_t slot, const unsigned char* bytes)>& visit) {
  // Rounds down, so a slot cut short at the end is not visited; the size test keeps the unsigned
  // subtraction from wrapping.
  const std::uint64_t inFile = size < kBlockSize ? 0 : (size - kBlockSize) / kSlotSize;
  std::vector<unsigned char> chunk;
  std::int64_t want = 16;
  for (const SlotRun& run : newestFirstRuns(h)) {
    std::int64_t high = std::min<std::int64_t>(run.high, static_cast<std::int64_t>(inFile) - 1);
    while (high >= run.low) {
      // Chunks grow from 16 slots to 64, 256 and at most 512. For a run from 99 down to 0 the
      // reads cover 84 to 99, 20 to 83, then 0 to 19.
      const std::int64_t low = std::max<std::int64_t>(run.low, high - want + 1);
      want = std::min<std::int64_t>(want * 4, 512);
      chunk.resize(static_cast<std::size_t>(high - low + 1) * kSlotSize);
      file.seek(static_cast<std::int64_t>(record::slotOffset(low)), platform::Whence::Start);
      if (file.read(reinterpret_cast<char*>(chunk.data()), chunk.size()) != chunk.size()) return false;
      for (std::int64_t slot = high; slot >= low; --slot) {
        // The bytes lie in the chunk, which the next read overwrites, so `visit` must copy what it
        // wants to keep.
        if (!visit(static_cast<std::int32_t>(slot), chunk.data() + static_cast<std::size_t>(slot - low) * kSlotSize)) {
          return true;
        }
      }
      high = low - 1;
    }
  }
  return true;
}

StatsFile loadStatsFile(platform::FileSystem& fs, const std::string& path, std::chrono::milliseconds wait) {
  StatsFile file;
  file.path = path;
  try {
    auto f = fs.openSharedLocked(path, wait);
    file.size = f->seek(0, platform::Whence::End);
    if (file.size < kBlockSize) {
      throw StatsError("too short for a statistics file (" + std::to_string(file.size) + " bytes)");
    }
    const record::StatsBlockBytes bytes = readBlock(*f);
    file.block = record::decode(bytes);
    file.blank = isBlank(bytes);
    if (file.blank) return file;
    file.damage = headerDamage(file.block.header, file.size);
    if (file.damage) return file;
    // Accepted, so lastSlot >= 0 and the ring lies within reach of the file.
    const std::uint64_t inFile = (file.size - kBlockSize + kSlotSize - 1) / kSlotSize;
    const std::uint64_t ring = static_cast<std::uint64_t>(file.block.header.lastSlot) + 1;
    file.slotsInFile = std::min(inFile, ring);
    // Read in blocks of many slots: a ring may be large.
    constexpr std::uint64_t kSlotsPerRead = 512;
    std::vector<unsigned char> buffer(kSlotsPerRead * kSlotSize);
    // Room for a ring of the usual size at once; a larger one grows.
    file.slots.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(file.slotsInFile, 2 * kSlotsPerRead)));
    for (std::uint64_t first = 0; first < file.slotsInFile; first += kSlotsPerRead) {
      const auto count = static_cast<std::size_t>(std::min(kSlotsPerRead, file.slotsInFile - first));
      const std::size_t got = f->read(reinterpret_cast<char*>(buffer.data()), count * kSlotSize);
      std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.end(), 0);
      for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* slot = buffer.data() + i * kSlotSize;
        if (std::all_of(slot, slot + kSlotSize, [](unsigned char b) { return b == 0; })) continue;
        // In the order of the slots' numbers, as `slots` keeps them.
        StatsFile::Slot& kept = file.slots.emplace_back();
        kept.first = static_cast<std::int32_t>(first + i);
        std::copy_n(slot, kSlotSize, kept.second.begin());
      }
      if (got < count * kSlotSize) break;
    }
  } catch (const platform::IoError& e) {
    throw StatsError(e.message(path));
  } catch (const StatsError& e) {
    throw StatsError(path + ": " + e.what());
  }
  return file;
}

}  // namespace harvane::stats
