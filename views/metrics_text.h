// callerlog.dat as the Prometheus text format that node_exporter's textfile
// collector reads: the daily totals, the best days, the ring and the last
// session of each node. The metrics are listed in doc/metrics.md; their
// names come from the layouts in record/, as the other views' do.
#pragma once

#include <string>

#include "record/stats_block.h"
#include "stats/update.h"

namespace harvane::views {

// The whole file, each metric with its HELP and TYPE lines. A session's
// end is the board's local time that the host logged (query::hostEnd).
std::string metricsText(const record::StatsBlock& block, const stats::RingContents& ring);

}  // namespace harvane::views
