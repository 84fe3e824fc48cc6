// Harvane: reports the session that just ended on this node and records it
// in callerlog.dat. The host's PCBDAT and PCBNODE tell it where to look.
// Hosts start it with no arguments; only --help and --version (-h, -V) mean
// anything, and any other argument is ignored.
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "driver/run.h"
#include "harvane/about.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/process.h"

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

const char* const kHelp =
    "Usage: harvane\n"
    "Reports the session that just ended on this node of the board and records\n"
    "it in callerlog.dat in the current directory. The host sets PCBDAT, the\n"
    "board configuration file, whose 30th line is the base name of the caller\n"
    "logs, and PCBNODE, the node number. Arguments other than these are ignored.\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when the session was reported (or PCBDAT or PCBNODE is not\n"
    "set), 1 on an error, 3 when the session's login record cannot be read, 4\n"
    "when the session was recorded and reported but something that harvane.toml\n"
    "(beside callerlog.dat) asks for failed, or that file itself is wrong.\n";

// The text that --help or --version asks for, the first of them to come, or
// nothing for a normal run.
std::optional<std::string> askedText(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") return kHelp + harvane::about::bugsText();
    if (a == "--version" || a == "-V") return harvane::about::versionText("harvane");
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  harvane::platform::prepareStandardOutput();
  // Before anything else, so that asking for help reads no variable and
  // opens no file.
  if (auto text = askedText(argc, argv)) {
    if (std::fputs(text->c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "harvane: can't write standard output: %s\n", std::strerror(errno));
      return 1;
    }
    return 0;
  }
#ifndef _WIN32
  // A write past the user's file size limit (ulimit -f) fails as a full disk
  // does, with EFBIG, instead of ending the run between the recording of the
  // session and its report. A hook starts with every signal at its default.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  holdStandardDescriptor(0);
  bool noStdout = holdStandardDescriptor(1);
  holdStandardDescriptor(2);
  // The run's one reading of the clock. HARVANE_NOW gives it instead, so
  // that a trial board's runs, or a test's, record a past or a chosen
  // moment as a run at that moment would.
  std::time_t now = 0;
  if (const auto pinned = variable("HARVANE_NOW")) {
    const auto given = harvane::platform::fromLocalText(*pinned);
    if (!given) {
      harvane::driver::Console(stderr, harvane::driver::Console::Lines::Messages)
          .writeLine("harvane: HARVANE_NOW is '" + *pinned +
                     "', not a time of the local clock YYYY-MM-DDTHH:MM:SS: nothing was read or recorded");
      return 1;
    }
    now = *given;
  } else {
    now = std::time(nullptr);
  }
  harvane::driver::Environment env{variable("PCBDAT"), variable("PCBNODE")};
  int status = harvane::driver::run(env, now, harvane::platform::systemFileSystem(), stdout, stderr);
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || noStdout) {
    const char* reason = noStdout ? "it is closed" : std::strerror(errno);
    harvane::driver::Console(stderr, harvane::driver::Console::Lines::Messages)
        .writeLine(std::string("harvane: can't write standard output: ") + reason);
    // An error outranks a failure of what harvane.toml asks for.
    return status == 0 || status == harvane::driver::kStatusExtensionFailed ? 1 : status;
  }
  return status;
}
