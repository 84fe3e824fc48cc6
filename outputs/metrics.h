// [metrics]: the Prometheus text file replaced after every session
// (doc/metrics.md), made from callerlog.dat as it stands.
#pragma once

#include <optional>
#include <string>

#include "config/harvane_toml.h"
#include "outputs/displays.h"
#include "platform/file.h"

namespace harvane::outputs {

// Reads callerlog.dat (under its shared lock, briefly) and replaces the
// metrics file. Returns the failure's line, "harvane: ...", or nothing.
// Throws what running out of memory may.
std::optional<std::string> replaceMetrics(platform::FileSystem& fs, const config::MetricsSettings& metrics,
                                          const DisplaySource& source);

}  // namespace harvane::outputs
