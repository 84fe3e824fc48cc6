// The data that bulletins and the page are rendered from: callerlog.dat's
// JSON model (the field names of record/, as harvane-stats --json writes
// them) and what displays need beside it — the last sessions, calls by hour
// of day, sessions per day of the last 30 days, the top callers of this
// week and this month, and dates and times as the sysop writes them. Every
// key is listed in doc/displays.md.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "query/display_window.h"
#include "query/session_query.h"
#include "stats/stats_file.h"
#include "views/show_settings.h"

namespace harvane::views {

using DisplayJson = nlohmann::ordered_json;

// Does [show] leave the session out? (Both the lists and the sums leave it.)
bool hiddenSession(const record::SessionRecord& r, const ShowSettings& show);

// A count of bytes as people read it: "512 B", "1.5 KB", "17.6 MB",
// "176 MB" (decimal units, three figures at most).
std::string shownBytes(std::int64_t bytes);

// A strftime pattern applied to board-local seconds, in the C locale;
// empty when the text would be longer than 255 bytes.
std::string formatLocal(const std::string& pattern, std::int64_t localSeconds);

// A date or a time of the model: where it stands, the board-local second
// it shows, and whether it is written with the date's pattern or the time's.
struct ShownStamp {
  DisplayJson::json_pointer at;
  std::int64_t local = 0;
  bool date = true;
};

// The model with its dates and times written in `formats`, and where each
// of them stands, so that the outputs of a run with patterns of their own
// share one model: it is made once and its dates written again.
struct ShownModel {
  DisplayJson json;
  std::vector<ShownStamp> stamps;
  bool stamped = false;  // made with its stamps (a model that never changes its patterns needs none)
  Formats formats;
};

// Everything a template is handed, at the run's clock reading `now` with the
// board `utcOffset` seconds east of UTC then. `filter` narrows the sessions
// as harvane-stats' filters do. Text is UTF-8 here; the renderer encodes it.
DisplayJson displayModel(const stats::StatsFile& file, const query::DisplayWindow& window, std::time_t now,
                         std::int32_t utcOffset, const ShowSettings& show, const Formats& formats,
                         const query::Filter& filter = {});

// Names at the top of the model, as templates look them up.
using ModelNames = std::set<std::string, std::less<>>;

// Members at the top of the model that cost much to make and that few
// templates show.
inline constexpr std::string_view kMadeWhenNamed[] = {"sessions", "hourGraph"};

// The same, with where its dates and times stand when `keepStamps`. When
// `named` is given, each member of kMadeWhenNamed is made only if it holds
// it: a member no template names is one no rendering reaches.
ShownModel shownModel(const stats::StatsFile& file, const query::DisplayWindow& window, std::time_t now,
                      std::int32_t utcOffset, const ShowSettings& show, const Formats& formats,
                      const query::Filter& filter, bool keepStamps, const ModelNames* named = nullptr);

// Writes every date and time of `model` again in `formats`, as shownModel
// with them would have. Throws std::logic_error for a model made without
// its stamps, unless `formats` are those it has.
void applyFormats(ShownModel& model, const Formats& formats);

}  // namespace harvane::views
