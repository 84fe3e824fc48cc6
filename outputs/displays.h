// The bulletins and the page that harvane.toml asks for, made after the
// session is recorded: callerlog.dat is read under a shared lock once the
// update has let go of its exclusive one (so no node waits longer on a run
// that renders), the window of the history is read without a lock as every
// reader does, the lock is released, and only then is anything rendered and
// written. Each output is replaced whole (platform/replace.h).
// harvane-stats --render and --html make theirs with the same functions.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/harvane_toml.h"
#include "platform/file.h"
#include "stats/stats_file.h"
#include "views/display_model.h"
#include "query/session_query.h"

namespace harvane::outputs {

// Where the outputs' data comes from, and who writes them.
struct DisplaySource {
  std::string statsPath;
  std::chrono::milliseconds lockWait{10000};
  // The run's one clock reading, and the board's offset from UTC then.
  std::time_t now = 0;
  std::int32_t utcOffset = 0;
  // Makes the temporary files of this writer its own ("node1").
  std::string tag;
};

// The history that the displays' days come from. A run's may fail to be
// read: that is the history's own failure, told by its append, and the days
// come from the ring. One that harvane-stats is told to read must be read.
struct DisplayHistory {
  std::string path;
  bool required = false;
};

// Hands `read` the history, opened, and returns true; returns false when
// there is none, or one that need not be read is not there or cannot be
// read. `read` throws as the history's readers do.
bool readHistory(platform::FileSystem& fs, const std::optional<DisplayHistory>& history,
                 const std::function<void(platform::File&)>& read);

// What every display is made from, read once: callerlog.dat, under a shared
// lock that is let go before this returns, and the days the displays look
// back on, from the history when there is one, otherwise from the ring.
struct DisplayInput {
  stats::StatsFile file;
  query::DisplayWindow window;
};

// Throws stats::StatsError; for a required history, platform::IoError and
// stats::HistoryError too.
DisplayInput readDisplayInput(platform::FileSystem& fs, const DisplaySource& source,
                              const std::optional<DisplayHistory>& history);

// One output rendered: its bytes, or what kept it from being made.
struct Rendered {
  std::optional<std::string> bytes;
  std::string problem;
};

// Renders each of `outputs` from one model of `input` at the source's clock
// reading, with [show] and `filter`; an output's own patterns are written
// into that model, never a model of their own. Never throws. Templates are
// read through `fs`, all of them before the model is made, which is made
// with what they look up; `input` is let go once the model is made, so that
// what was read and what parsing a template makes are never held at once.
std::vector<Rendered> renderOutputs(platform::FileSystem& fs, DisplayInput input, const DisplaySource& source,
                                    const views::ShowSettings& show,
                                    const std::vector<const views::OutputSettings*>& outputs,
                                    const query::Filter& filter = {});

// Renders every bulletin, then the page, each replacing its output. Never
// throws: returns one line for each output that was not written,
// "harvane: OUTPUT: not written: what", in the order of the file, after one
// "harvane: HISTORY: the displays passed over ..." when the history's
// window holds entries that fail their check.
std::vector<std::string> renderDisplays(platform::FileSystem& fs, const config::Extensions& extensions,
                                        const DisplaySource& source);

// The text of a template file, read through `fs` (at most 1 MiB). Throws
// platform::IoError.
std::string readTemplate(platform::FileSystem& fs, const std::string& path);

}  // namespace harvane::outputs
