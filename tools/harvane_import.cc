// harvane-import: brings the board's past, every session that the nodes'
// caller logs still hold, into the history.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/process.h"
#include "tools/import.h"

// Hands the arguments, the real file system, the standard streams and PCBDAT to importMain, and
// makes its result the exit status.
int main(int argc, char** argv) {
  harvane::platform::prepareStandardOutput();
  harvane::platform::holdLocalZone();
  std::vector<std::string> args(argv + 1, argv + argc);
  const char* boardConfiguration = std::getenv("PCBDAT");
#ifdef _WIN32
  const bool terminal = ::_isatty(::_fileno(stderr)) != 0;
#else
  // Progress is drawn on standard error, so that stream is the one asked about.
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
#endif
  int status = harvane::tools::importMain(
      args, harvane::platform::systemFileSystem(), stdout, stderr,
      boardConfiguration ? std::optional<std::string>(boardConfiguration) : std::nullopt, terminal);
  // Buffered output may fail only when flushed. Such a failure turns 0 into 1 but keeps an earlier
  // failure's status.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "harvane-import: can't write standard output: %s\n", std::strerror(errno));
    return status == 0 ? 1 : status;
  }
  return status;
}
