// Activity records: the lines between a session's login and log-off
// records. A fixed set of them is recognised by the text at column 6 (file
// lines of mail sessions by the word they end with) and counted into the
// session record; all others are ignored.
#pragma once

#include <span>

#include "platform/file.h"
#include "session/line.h"
#include "record/session_record.h"

namespace harvane::session {

// One activity rule: a line whose text at `column` starts with `text` is
// counted into the record by `apply`. The rules are tried in table order and
// the first that matches is the only one applied; `mailOnly` rules are
// skipped in callers' sessions.
struct ActivityRule {
  std::size_t column;
  std::string_view text;
  bool mailOnly;
  void (*apply)(const Line& line, record::SessionRecord& record);
};

// The table of rules, in the order they are tried.
std::span<const ActivityRule> activityRules();

// Changes the text of `line` in place: trailing blanks become zero bytes.
// File lines of mail sessions ask `fs` for the size of the file they name.
void parseActivityLine(Line& line, record::SessionRecord& record, platform::FileSystem& fs);

}  // namespace harvane::session
