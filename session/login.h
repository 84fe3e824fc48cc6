// The two dated records of a session: the login record, which tells the
// kind of session and who came, and the log-off record, which tells when
// and how it ended. Both print a trace of the records they read.
#pragma once

#include <stdexcept>

#include "session/line.h"
#include "record/session_record.h"
#include "session/trace.h"

namespace harvane::session {

// A login record of a caller that lacks the ")" or "(" around the name and
// connect rate. The run cannot go on without knowing who called.
class IllegalLoginLine : public std::runtime_error {
 public:
  IllegalLoginLine() : std::runtime_error("Illegal Login Line") {}
};

// Date number CC*10000 + BB*100 + AA of the date AA-BB-CC in columns 0 to 7.
std::int32_t dateNumber(const Line& line);
// Minutes after midnight of the time HH:MM in columns 10 to 14.
std::int32_t timeNumber(const Line& line);

void parseLoginLine(const Line& line, record::SessionRecord& record, TraceSink& trace);
void parseLogoffLine(const Line& line, record::SessionRecord& record, record::DisconnectKind& disconnect,
                     TraceSink& trace);

}  // namespace harvane::session
