// The calendar is query/'s (query/calendar.h). This name stays only for
// harvane-loggen, which still includes it under views/; it goes once
// tools/loggen.cc names query/calendar.h.
#pragma once

#include "query/calendar.h"

namespace harvane::views {

using query::CivilDate;
using query::civilFromDays;
using query::parseIsoDate;

}  // namespace harvane::views
