// Activity records: the lines between a session's login and log-off
// records. A fixed set of them is recognised by the text at column 6 (file
// lines of mail sessions by the word they end with) and counted into the
// session record; all others are ignored.
#pragma once

#include "platform/file.h"
#include "session/line.h"
#include "record/session_record.h"

namespace harvane::session {

// Changes the text of `line` in place: trailing blanks become zero bytes.
// File lines of mail sessions ask `fs` for the size of the file they name.
void parseActivityLine(Line& line, record::SessionRecord& record, platform::FileSystem& fs);

}  // namespace harvane::session
