// Reading callerlog.dat for people: the whole file loaded under a shared
// lock, its sessions in ring order, and the text, JSON and CSV forms of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file.h"
#include "session/session_record.h"
#include "stats/layout.h"

namespace harvane::tools {

// A failure to read the file; what() is the message, without a line feed.
class ViewError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StatsFile {
  std::string path;
  std::uint64_t size = 0;
  stats::StatsBlock block;
  // The slots the file holds, up to lastSlot; a slot cut short by the end of
  // the file is filled with zeros, and slots behind the end are not here.
  std::vector<session::SessionRecordBytes> slots;

  // Does slot `i` hold a session (any byte not zero)?
  bool used(std::int32_t i) const;
  session::SessionRecord session(std::int32_t i) const { return session::decode(slots.at(static_cast<std::size_t>(i))); }
};

StatsFile loadStatsFile(platform::FileSystem& fs, const std::string& path, std::chrono::milliseconds wait);

// The slots that hold sessions, newest first. Throws ViewError when the
// header does not say where the ring starts.
std::vector<std::int32_t> sessionsNewestFirst(const StatsFile& file);

// "2026-12-22" for the label "22-11-126"; nothing for a label that is not a date.
std::optional<std::string> calendarDate(const stats::DateLabel& label);

// A date number and a time number as the host wrote them: "12-22-26", "08:30".
std::string hostDate(std::int32_t number);
std::string hostTime(std::int32_t minutes);

std::string kindName(std::int16_t kind);

// The outputs. `last` limits the sessions shown, newest first.
void writeText(const StatsFile& file, std::size_t last, std::FILE* out);
void writeJson(const StatsFile& file, std::optional<std::size_t> last, std::FILE* out);
void writeCsv(const StatsFile& file, std::optional<std::size_t> last, std::FILE* out);

// Every problem found in the file, one sentence each.
std::vector<std::string> checkStatsFile(const StatsFile& file);

}  // namespace harvane::tools
