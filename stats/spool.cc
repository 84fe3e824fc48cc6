#include "stats/spool.h"

#include "record/checksum.h"
#include "record/coding.h"

namespace harvane::stats {

std::string spoolPath(const std::string& statsPath, std::int16_t node) {
  return statsPath + ".node" + std::to_string(node) + ".spool";
}

void spoolSession(platform::FileSystem& fs, const std::string& path, const SpooledSession& session) {
  const bool existed = fs.sizeOf(path).has_value();
  // Only this node writes its spool; the lock only guards against a
  // mistaken second run of the same node.
  auto file = fs.openExclusive(path, std::chrono::milliseconds(0));
  const std::uint64_t end = file->seek(0, platform::Whence::End);
  // A last entry cut short by a kill is overwritten, not built upon.
  const std::uint64_t whole = end - end % kSpoolEntrySize;
  unsigned char entry[kSpoolEntrySize];
  coding::put32(entry + kSpoolStampAt, session.stamp);
  const record::SessionRecordBytes bytes = record::encode(session.record);
  std::copy(bytes.begin(), bytes.end(), entry + kSpoolSessionAt);
  coding::put32(entry + kSpoolCheckAt, record::crc32(entry, kSpoolCheckAt));
  if (whole != end) file->truncate(whole);
  file->seek(static_cast<std::int64_t>(whole), platform::Whence::Start);
  file->write(reinterpret_cast<const char*>(entry), sizeof entry);
  file->sync();
  if (!existed) fs.syncDirectoryOf(path);
}

std::vector<SpooledSession> readSpool(platform::FileSystem& fs, const std::string& path) {
  return loadSpool(fs, path).sessions;
}

SpoolContents loadSpool(platform::FileSystem& fs, const std::string& path) {
  SpoolContents contents;
  if (!fs.sizeOf(path)) return contents;
  contents.present = true;
  std::vector<SpooledSession>& out = contents.sessions;
  auto file = fs.openShared(path);
  unsigned char entry[kSpoolEntrySize];
  while (file->read(reinterpret_cast<char*>(entry), sizeof entry) == sizeof entry) {
    // A power cut may tear an append that crosses a sector, or land its
    // length without its bytes; such an entry is no session that a run made.
    if (coding::get32(entry + kSpoolCheckAt) != record::crc32(entry, kSpoolCheckAt)) continue;
    record::SessionRecordBytes bytes;
    std::copy(entry + kSpoolSessionAt, entry + kSpoolCheckAt, bytes.begin());
    out.push_back({record::decode(bytes), coding::get32(entry + kSpoolStampAt)});
  }
  return contents;
}

}  // namespace harvane::stats
