// The calendar is query/'s (query/calendar.h). This name stays only for
// harvane-loggen's main, which still includes it under views/ and takes
// these names from it; it goes once tools/loggen.cc names query/calendar.h.
#pragma once

#include "query/calendar.h"

namespace harvane::views {

using query::CivilDate;
using query::civilFromDays;
using query::isoDate;
using query::parseIsoDate;

}  // namespace harvane::views
