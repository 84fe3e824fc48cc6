// The outputs of harvane.toml that show callerlog.dat (the bulletins, the
// page, the metrics file), made in the order in which the board's runs make
// them. A run takes the outputs' lock, a file beside callerlog.dat that no
// update takes, and under it reads callerlog.dat (under that file's shared
// lock, briefly, as every reader does), renders and replaces; only then
// does it let go. A run that read callerlog.dat earlier has thus replaced
// its outputs before a later one reads: whatever order the nodes finish
// in, no output shows an older state of callerlog.dat than a finished run
// showed. The recording never waits for the outputs' lock.
#pragma once

#include <string>
#include <vector>

#include "config/harvane_toml.h"
#include "outputs/clash.h"
#include "outputs/displays.h"
#include "platform/file.h"

namespace harvane::driver {

using outputs::outputsLockPath;

// Removes what earlier runs of this writer (`source.tag`) that were stopped
// left at the temporary names of the outputs of `extensions`
// (platform::removeLeftover); then, holding the outputs' lock (waiting up
// to `source.lockWait` for another run to let go of it), renders every
// bulletin and the page (renderDisplays) and replaces the metrics file.
// Never throws: returns one line for each failure, "harvane: ...".
std::vector<std::string> makeOutputs(platform::FileSystem& fs, const config::Extensions& extensions,
                                     const outputs::DisplaySource& source);

}  // namespace harvane::driver
