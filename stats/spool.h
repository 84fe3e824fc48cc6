// The spool of a node: sessions that could not be entered into callerlog.dat
// because another run held it too long. Each node has its own, beside the
// statistics file, so that appending needs no lock; the node's next run that
// holds the statistics file enters them, in order, and removes the spool.
// The format is in doc/spool.md, the entry's layout in record/spool_entry.h.
//
// The spool is a side file: one that cannot be opened or read is set aside
// under a name of its own and named, and never keeps a session from
// callerlog.dat. It is opened as a file of Harvane's own: a link planted at
// its name is refused, never followed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "record/session_record.h"
#include "record/spool_entry.h"

namespace harvane::stats {

// A session and the time of the run that read it.
struct SpooledSession {
  record::SessionRecord record;
  std::uint32_t stamp = 0;
  bool operator==(const SpooledSession&) const = default;
};

using record::kSpoolCheckAt;
using record::kSpoolEntrySize;
using record::kSpoolSessionAt;

// The most entries a spool is read for: more is no backlog of busy runs
// (the ring keeps 1001 sessions) but a file that is no spool.
constexpr std::uint64_t kMostSpooled = 10000;

// "callerlog.dat.node3.spool" beside "callerlog.dat".
std::string spoolPath(const std::string& statsPath, std::int16_t node);

// What follows a spool's name when it is set aside: "NAME.aside-STAMP", and
// "-2", "-3", ... behind it when that name is taken.
inline constexpr const char* kSetAsideMark = ".aside-";

// Appends the session and syncs it (and the directory, for a new spool).
// A spool that cannot be opened (a directory, a link, a file this run may
// not read) is set aside first, named by the session's stamp, and a new
// one started; what was set aside is returned, to be named. Throws IoError
// when the session could not be kept.
std::optional<std::string> spoolSession(platform::FileSystem& fs, const std::string& path,
                                        const SpooledSession& session);

// The whole entries of the spool, oldest first; none when there is no
// spool. A last entry cut short (a run killed while appending) is not one,
// nor is one whose check fails (torn or left as zeros by a power cut).
// Throws IoError when it cannot be read.
std::vector<SpooledSession> readSpool(platform::FileSystem& fs, const std::string& path);

// The spool as the run that holds callerlog.dat finds it.
struct SpoolContents {
  // There is a spool to remove once its sessions are entered: a power cut
  // may leave one that holds no whole entry, which is removed all the same.
  bool present = false;
  std::vector<SpooledSession> sessions;
  // The entries that are no session, named in one line.
  std::optional<std::string> passedOver;
  // Why the spool could not be read, and where it was set aside (or why it
  // could not be); none of its sessions are then entered.
  std::optional<std::string> problem;
};

// Reads the spool; one that cannot be read is set aside at time `now`.
SpoolContents loadSpool(platform::FileSystem& fs, const std::string& path, std::uint32_t now);

// Removes the spool and makes its removal durable.
void removeSpool(platform::FileSystem& fs, const std::string& path);

}  // namespace harvane::stats
