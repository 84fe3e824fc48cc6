#include "stats/history_append.h"

#include <algorithm>

#include "record/history_entry.h"
#include "record/stats_block.h"
#include "stats/history.h"
#include "stats/stats_file.h"

namespace harvane::stats {
namespace {

using record::SessionRecordBytes;

// The sessions of the ring newer than `last`, oldest first, as the ring
// holds them; nothing when `last` is nowhere in it.
std::optional<std::vector<RunSession>> ringAfter(platform::File& stats, const std::string& statsPath,
                                                 const SessionRecordBytes& last) {
  const std::uint64_t size = stats.seek(0, platform::Whence::End);
  record::StatsBlockBytes block;
  stats.seek(0, platform::Whence::Start);
  if (stats.read(reinterpret_cast<char*>(block.data()), block.size()) != block.size()) {
    throw platform::IoError("read", statsPath, "the file ends early");
  }
  const record::StatsHeader header = record::decode(block).header;
  std::vector<RunSession> newer;
  bool found = false;
  visitNewestFirst(stats, header, size, [&](std::int32_t slot, const unsigned char* bytes) {
    if (std::equal(last.begin(), last.end(), bytes)) {
      found = true;
      return false;
    }
    SessionRecordBytes copy;
    std::copy_n(bytes, copy.size(), copy.begin());
    newer.push_back({slot, {record::decode(copy), 0}});
    return true;
  });
  if (!found) return std::nullopt;
  std::reverse(newer.begin(), newer.end());
  return newer;
}

std::vector<unsigned char> entryBytes(const std::vector<RunSession>& sessions, const HistoryTarget& target,
                                      bool withHeader) {
  std::vector<unsigned char> out;
  out.reserve(record::kHistoryFileHeaderSize + sessions.size() * record::kHistoryEntrySize);
  if (withHeader) {
    const record::HistoryFileHeaderBytes header = record::encode(record::currentHistoryHeader());
    out.insert(out.end(), header.begin(), header.end());
  }
  for (const RunSession& s : sessions) {
    const record::HistoryEntry entry{{s.session.stamp, target.utcOffsetAt(s.session.stamp)}, s.session.record};
    const record::HistoryEntryBytes bytes = record::encode(entry);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

}  // namespace

HistoryAppended appendToHistory(platform::FileSystem& fs, platform::File& stats, const std::string& statsPath,
                                const HistoryTarget& target, const std::vector<RunSession>& ours, std::uint32_t now) {
  HistoryAppended result;
  try {
    std::unique_ptr<platform::File> file = fs.openForWriting(target.path);
    const HistoryEnd end = readHistoryEnd(*file);
    // Only a torn last entry may be cut: what lies behind the whole entries
    // beyond that was not left by an append, and the sysop decides.
    if (end.damaged) throw HistoryError("damaged at byte " + std::to_string(end.wholeSize()));
    std::vector<RunSession> append;
    if (!end.last) {
      append = ours;
    } else if (auto newer = ringAfter(stats, statsPath, record::encode(end.last->session))) {
      append = std::move(*newer);
      for (RunSession& s : append) {
        s.session.stamp = now;
        // The run's own sessions keep their runs' times.
        for (const RunSession& mine : ours) {
          if (mine.slot == s.slot && mine.session.record == s.session.record) s.session.stamp = mine.session.stamp;
        }
      }
    } else {
      result.lostPlace = true;
      append = ours;
    }
    if (append.empty()) return result;
    const std::vector<unsigned char> bytes = entryBytes(append, target, !end.started);
    // What lies behind the last whole entry (a torn last entry, or a
    // creation's zeros) is cut away, so that nothing of it stays behind the
    // entries written now.
    if (end.size > end.wholeSize()) file->truncate(end.wholeSize());
    file->seek(static_cast<std::int64_t>(end.wholeSize()), platform::Whence::Start);
    // Each entry is synced before the next is written: a power cut may tear
    // a write that crosses a sector, and only the last entry may be torn, or
    // readers could not tell from the end of the history where it stands.
    // (The header goes with the first entry, both inside the first sector.)
    std::size_t at = 0;
    while (at < bytes.size()) {
      const std::size_t size = at == 0 && !end.started ? record::kHistoryFileHeaderSize + record::kHistoryEntrySize
                                                       : record::kHistoryEntrySize;
      file->write(reinterpret_cast<const char*>(bytes.data() + at), size);
      file->sync();
      if (at == 0 && end.entries == 0) fs.syncDirectoryOf(target.path);
      at += size;
    }
    result.entries = append.size();
  } catch (const platform::IoError& e) {
    result.problem = e.message(e.path().empty() ? target.path : e.path());
  } catch (const HistoryError& e) {
    result.problem = target.path + ": " + e.what() + ", left untouched";
  }
  return result;
}

}  // namespace harvane::stats
