// Harvane: reports the session that just ended on this node and records it
// in callerlog.dat. It takes no arguments; the host's PCBDAT and PCBNODE
// tell it where to look.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "driver/run.h"
#include "platform/file.h"

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Started with standard output or error closed, the files the run opens
// would take their numbers, and the report would be written into
// callerlog.dat. Such a descriptor is held on /dev/null instead; a closed
// standard output still fails the run. Returns whether it was closed.
bool holdStandardDescriptor(int fd) {
#ifdef _WIN32
  (void)fd;
  return false;
#else
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  if (null != fd && null >= 0) {
    ::dup2(null, fd);
    ::close(null);
  }
  return true;
#endif
}

}  // namespace

int main() {
  holdStandardDescriptor(0);
  bool noStdout = holdStandardDescriptor(1);
  holdStandardDescriptor(2);
#ifdef _WIN32
  // The report's bytes are the same on every system: no CR added to LF.
  ::_setmode(::_fileno(stdout), _O_BINARY);
#else
  // A closed pipe must show up as a failed write, not kill the run halfway.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  harvane::driver::Environment env{variable("PCBDAT"), variable("PCBNODE")};
  int status = harvane::driver::run(env, std::time(nullptr), harvane::platform::systemFileSystem(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || noStdout) {
    const char* reason = noStdout ? "it is closed" : std::strerror(errno);
    harvane::driver::Console(stderr).writeLine(std::string("harvane: can't write standard output: ") + reason);
    return status == 0 ? 1 : status;
  }
  return status;
}
