// The bulletins and the page that harvane.toml asks for, made after the
// session is recorded: callerlog.dat is read under a shared lock once the
// update has let go of its exclusive one (so no node waits longer on a run
// that renders), the window of the history is read without a lock as every
// reader does, the lock is released, and only then is anything rendered and
// written. Each output is replaced whole (platform/replace.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "config/harvane_toml.h"
#include "platform/file.h"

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
