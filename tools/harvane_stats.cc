// harvane-stats: reads callerlog.dat, the statistics file of Harvane, and
// shows it. It never writes the file.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/shown.h"
#include "tools/stats_cli.h"

int main(int argc, char** argv) {
  harvane::platform::prepareStandardOutput();
  harvane::platform::holdLocalZone();
  std::vector<std::string> args(argv + 1, argv + argc);
  const char* boardConfiguration = std::getenv("PCBDAT");
  // The time a bulletin or the page is made at, as a run's (harvane(1)).
  std::optional<std::time_t> now;
  if (const char* pinned = std::getenv("HARVANE_NOW")) {
    now = harvane::platform::fromLocalText(pinned);
    if (!now) {
      std::fprintf(stderr, "harvane-stats: HARVANE_NOW is '%s', not a time of the local clock YYYY-MM-DDTHH:MM:SS\n",
                   harvane::platform::shown(pinned).c_str());
      return 2;
    }
  }
  int status = harvane::tools::statsMain(
      args, harvane::platform::systemFileSystem(), stdout, stderr, std::chrono::seconds(10),
      boardConfiguration ? std::optional<std::string>(boardConfiguration) : std::nullopt, now);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    if (errno == EPIPE) {
      // The reader has gone (| head): not a fault to report. End as the
      // system's own tools do, by the signal they would have had.
#ifndef _WIN32
      std::signal(SIGPIPE, SIG_DFL);
      std::raise(SIGPIPE);
#endif
      return status == 0 ? 1 : status;
    }
    std::fprintf(stderr, "harvane-stats: can't write standard output: %s\n", std::strerror(errno));
    return status == 0 ? 1 : status;
  }
  return status;
}
