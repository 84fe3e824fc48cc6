// The files that harvane.toml has a run replace (the bulletins, the page,
// the metrics file) are never files that the run reads or keeps: a setting
// that names callerlog.dat, the history or a template as an output would
// otherwise put a page in its place.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/harvane_toml.h"

namespace harvane::driver {

// A file that no output may replace, and how a message names it
// ("the statistics file callerlog.dat").
struct KeptFile {
  std::string path;
  std::string what;
  // `path` is callerlog.dat, and what is kept is the spool of each of its
  // nodes: another node's spooled session is lost if an output replaces it.
  bool spools = false;
};

// How `kept` names the first of its files that `output` names
// (platform::samePath), or nothing.
std::optional<std::string> clashOf(const std::string& output, const std::vector<KeptFile>& kept);

// Leaves out of `extensions` every output (each bulletin, the page, the
// metrics file, in that order) that names a file of `kept`, the history,
// harvane.toml's template of an output, or an output that comes before it.
// Returns one line for each, "harvane: OUTPUT: not written: it names WHAT".
std::vector<std::string> leaveOutClashes(Extensions& extensions, std::vector<KeptFile> kept);

}  // namespace harvane::driver
