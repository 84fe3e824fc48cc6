// The console report of a completed run: the facts of its session.
#pragma once

#include <cstdio>

#include "session/login.h"
#include "session/session_record.h"

namespace harvane::report {

void printReport(const session::SessionRecord& record, session::DisconnectKind disconnect,
                 std::FILE* out);

}  // namespace harvane::report
