/*
 * Loads the stats file, tallies its sessions, and swaps the rendered text in for the old metrics
 * file; a failed load returns before the swap is tried.
 */
#include "outputs/metrics.h"

#include "platform/replace.h"
#include "stats/stats_file.h"
#include "views/metrics_text.h"

namespace harvane::outputs {

std::optional<std::string> replaceMetrics(platform::FileSystem& fs, const config::MetricsSettings& metrics,
                                          const DisplaySource& source) {
  stats::RingContents ring;
  std::optional<stats::StatsFile> file;
  try {
    file = stats::loadStatsFile(fs, source.statsPath, source.lockWait);
    for (const std::int32_t slot : file->newestFirst()) {
      ++ring.sessions;
      const record::SessionRecord r = file->session(slot);
      // emplace does nothing when the node is already present, so with the newest slots coming
      // first, each node keeps its latest session.
      ring.newestOfNode.emplace(r.node, r);
    }
  } catch (const stats::StatsError& e) {
    return "harvane: " + std::string(e.what()) + "; " + metrics.file + " left as it was";
  }
  try {
    platform::replaceFile(fs, metrics.file, views::metricsText(file->block, ring), source.tag);
  } catch (const platform::IoError& e) {
    return "harvane: " + e.message();
  }
  return std::nullopt;
}

}  // namespace harvane::outputs
