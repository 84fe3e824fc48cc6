// The console report of a completed run: the facts of its session.
#pragma once

#include <cstdio>

#include "record/session_record.h"

namespace harvane::report {

void printReport(const record::SessionRecord& record, record::DisconnectKind disconnect,
                 std::FILE* out);

}  // namespace harvane::report
