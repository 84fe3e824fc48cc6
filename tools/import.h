// harvane-import: brings the sessions that the nodes' caller logs still
// hold, and those of callerlog.dat's ring, into the history that
// harvane.toml names. Each session's record is built as a run builds it;
// the history is rewritten whole (a new file renamed over it) while
// callerlog.dat is held exclusively, so that no run appends meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "callerlog/session_read.h"
#include "platform/file.h"

namespace harvane::tools {

// What stops an import before it writes anything; what() has no line end.
class ImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LogToImport {
  std::int16_t node = 0;
  std::string path;
};

struct ImportRequest {
  std::string statsPath = "callerlog.dat";
  std::string historyPath;
  std::vector<LogToImport> logs;
  bool dryRun = false;
  std::chrono::milliseconds lockWait{10000};
};

struct LogRead {
  LogToImport log;
  std::uint64_t sessions = 0;
  std::vector<callerlog::UnreadSession> unread;
  // Why the log could not be read at all ("Can't open callerlog: PATH", a
  // read error), or nothing.
  std::optional<std::string> problem;
};

struct ImportSummary {
  std::vector<LogRead> logs;
  std::uint64_t ringSessions = 0;
  // Why the ring was not read, or nothing.
  std::optional<std::string> ringProblem;
  std::uint64_t entriesBefore = 0;
  std::uint64_t added = 0;
  // Sessions read (from the logs and the ring) that the history holds
  // already, or that were read twice.
  std::uint64_t alreadyThere = 0;
  // Sessions added whose mail files (received or sent) are no longer there:
  // counted as a run counts them now, without those files.
  std::uint64_t mailWithoutFiles = 0;
  std::uint64_t entriesAfter = 0;
  // The history is not as it would be written: sessions added, its
  // entries out of order, or a torn tail cut away.
  bool changes = false;
  bool written = false;
};

// Imports under callerlog.dat's exclusive lock. `progress` hears the bytes
// of the logs read so far and their total. Throws ImportError.
ImportSummary importSessions(platform::FileSystem& fs, const ImportRequest& request,
                             const std::function<void(std::uint64_t done, std::uint64_t total)>& progress = {});

// The whole program: options, the board configuration `pcbdat` names, the
// import and its summary on `out`; problems and the progress bar (only
// when `terminal`) on `err`. Returns the exit status.
int importMain(const std::vector<std::string>& args, platform::FileSystem& fs, std::FILE* out, std::FILE* err,
               const std::optional<std::string>& pcbdat, bool terminal,
               std::chrono::milliseconds wait = std::chrono::seconds(10));

}  // namespace harvane::tools
