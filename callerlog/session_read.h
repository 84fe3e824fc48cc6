// Building a session's record from its records in a caller log: the one
// way a run does it, and the way the import does it for every session a
// log holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "callerlog/reader.h"
#include "platform/file.h"
#include "record/session_record.h"
#include "session/trace.h"

namespace harvane::callerlog {

// Reads the session that starts at `logStart` into `record` (whose node the
// caller sets), with the parsers of the login, activity and log-off
// records, and sets its logStart and logEnd. File lines of mail sessions
// ask `fs` for their files' sizes. Throws ReadError and
// session::IllegalLoginLine as the parsers do.
void readSessionInto(platform::File& log, std::uint64_t logStart, platform::FileSystem& fs,
                     session::TraceSink& trace, record::SessionRecord& record, record::DisconnectKind& disconnect);

// A session of a log that could not be read: the record number (from 1) of
// its first record, and why.
struct UnreadSession {
  std::uint64_t record = 0;
  std::string why;
};

// Every session of a log from its start, as the run after each of them
// read it: the session behind each separator that has another separator
// behind it, read as if the log ended with that separator. Calls `read`
// with each session's record (node `node`), `unread` with each that could
// not be read, and `progress` with the bytes scanned so far now and then.
// Memory stays the same whatever the log's length. Throws ReadError when
// the log itself cannot be read.
void forEachSession(platform::File& log, platform::FileSystem& fs, std::int16_t node,
                    const std::function<void(const record::SessionRecord&)>& read,
                    const std::function<void(const UnreadSession&)>& unread,
                    const std::function<void(std::uint64_t scanned, std::uint64_t size)>& progress = {});

}  // namespace harvane::callerlog
