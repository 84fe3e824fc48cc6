// Harvane: reports the session that just ended on this node and records it
// in callerlog.dat. It takes no arguments; the host's PCBDAT and PCBNODE
// tell it where to look.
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

}  // namespace

int main() {
  // A closed pipe must show up as a failed write, not kill the run halfway.
  std::signal(SIGPIPE, SIG_IGN);
  harvane::driver::Environment env{variable("PCBDAT"), variable("PCBNODE")};
  int status = harvane::driver::run(env, std::time(nullptr), harvane::platform::systemFileSystem(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "harvane: can't write standard output: %s\n", std::strerror(errno));
    return status == 0 ? 1 : status;
  }
  return status;
}
