// harvane-stats: reads callerlog.dat, the statistics file of Harvane, and
// shows it. It never writes the file.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "tools/stats_cli.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  ::_setmode(::_fileno(stdout), _O_BINARY);
#else
  std::signal(SIGPIPE, SIG_IGN);
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = harvane::tools::statsMain(args, harvane::platform::systemFileSystem(), stdout, stderr);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "harvane-stats: can't write standard output: %s\n", std::strerror(errno));
    return status == 0 ? 1 : status;
  }
  return status;
}
