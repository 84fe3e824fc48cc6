// The spool of a node: sessions that could not be entered into callerlog.dat
// because another run held it too long. Each node has its own, beside the
// statistics file, so that appending needs no lock; the node's next run that
// holds the statistics file enters them, in order, and removes the spool.
// The format is in doc/spool.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "record/session_record.h"

namespace harvane::stats {

// A session and the time of the run that read it.
struct SpooledSession {
  record::SessionRecord record;
  std::uint32_t stamp = 0;
  bool operator==(const SpooledSession&) const = default;
};

// An entry: the stamp, the session as a ring slot holds it, and the CRC-32
// of those 136 bytes, all little-endian (doc/spool.md).
constexpr std::size_t kSpoolStampAt = 0;
constexpr std::size_t kSpoolSessionAt = 4;
constexpr std::size_t kSpoolCheckAt = kSpoolSessionAt + record::kSessionRecordSize;
constexpr std::size_t kSpoolEntrySize = kSpoolCheckAt + 4;
static_assert(kSpoolEntrySize == 140);

// "callerlog.dat.node3.spool" beside "callerlog.dat".
std::string spoolPath(const std::string& statsPath, std::int16_t node);

// Appends the session and syncs it (and the directory, for a new spool).
void spoolSession(platform::FileSystem& fs, const std::string& path, const SpooledSession& session);

// The whole entries of the spool, oldest first; none when there is no
// spool. A last entry cut short (a run killed while appending) is not one,
// nor is one whose check fails (torn or left as zeros by a power cut).
std::vector<SpooledSession> readSpool(platform::FileSystem& fs, const std::string& path);

// The same, and whether there is a spool at all: a power cut may leave one
// that holds no whole entry, which its next run removes all the same.
struct SpoolContents {
  bool present = false;
  std::vector<SpooledSession> sessions;
};
SpoolContents loadSpool(platform::FileSystem& fs, const std::string& path);

}  // namespace harvane::stats
