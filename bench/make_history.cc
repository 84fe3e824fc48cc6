// Writes a history of N sessions for bench/run, to standard output: N - 1
// made-up sessions, then the newest session of the callerlog.dat given, so
// that the history is in step with its ring and a run appends one entry.
//
//   make_history N callerlog.dat > history.dat
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "record/history_entry.h"
#include "record/stats_block.h"
#include "stats/stats_file.h"

namespace {

void put(const unsigned char* data, std::size_t size) {
  if (std::fwrite(data, 1, size, stdout) != size) {
    std::perror("make_history");
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace harvane;
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_history N callerlog.dat > history.dat\n");
    return 2;
  }
  const unsigned long long n = std::strtoull(argv[1], nullptr, 10);
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<unsigned char> stats((std::istreambuf_iterator<char>(in)), {});
  if (n == 0 || stats.size() < record::kNewFileSize) {
    std::fprintf(stderr, "make_history: N must be at least 1, and %s a callerlog.dat\n", argv[2]);
    return 2;
  }
  record::StatsBlockBytes block;
  std::copy_n(stats.begin(), block.size(), block.begin());
  const std::int32_t newest = stats::newestOf(record::decode(block).header);
  record::SessionRecordBytes last;
  std::copy_n(stats.begin() + static_cast<std::ptrdiff_t>(record::slotOffset(newest)), last.size(), last.begin());

  const record::HistoryFileHeaderBytes header = record::encode(record::currentHistoryHeader());
  put(header.data(), header.size());
  const std::uint32_t start = 1797908854 - static_cast<std::uint32_t>(n) * 60 % 1000000000;
  for (unsigned long long i = 0; i + 1 < n; ++i) {
    record::HistoryEntry e;
    e.stamp = {start + static_cast<std::uint32_t>(i) * 60, 3600};
    e.session.node = static_cast<std::int16_t>(1 + i % 8);
    e.session.kind = static_cast<std::int16_t>(1 + i % 3);
    e.session.logStart = static_cast<std::uint32_t>(i * 64);
    e.session.downloads = static_cast<std::int16_t>(i % 5);
    // Logged on as the run recorded it, in the board's time one hour east:
    // the displays place a session by its log-on.
    const std::time_t local = static_cast<std::time_t>(e.stamp.recordedAt) + 3600;
    std::tm tm{};
    platform::utcTime(local, tm);
    e.session.startDate = tm.tm_year % 100 * 10000 + tm.tm_mday * 100 + tm.tm_mon + 1;
    e.session.startTime = tm.tm_hour * 60 + tm.tm_min;
    const record::HistoryEntryBytes bytes = record::encode(e);
    put(bytes.data(), bytes.size());
  }
  record::HistoryEntry e;
  e.stamp = {1797908854, 3600};
  e.session = record::decode(last);
  const record::HistoryEntryBytes bytes = record::encode(e);
  put(bytes.data(), bytes.size());
  return std::fflush(stdout) == 0 ? 0 : 1;
}
