// Running another program for a while: a command that the sysop names,
// started without a shell, given bytes on its standard input, its output
// and errors sent to this program's standard error, and stopped, with
// everything it started, when it takes too long.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace harvane::platform {

struct ChildEnd {
  enum class How {
    Exited,      // `code` is its exit status; with a `reason`, its status could not be had
    Killed,      // ended by signal `code` (POSIX only)
    TimedOut,    // still running at the deadline: it and its group were killed
    NotStarted,  // `reason` says why, as the system puts it
  };
  How how = How::NotStarted;
  int code = 0;
  std::string reason;
};

// Runs `argv[0]` with the arguments `argv`, each passed as it stands. A
// program named without a directory is looked for in PATH, as a shell
// would, and only there (on Windows: not in this program's directory nor
// the current one, and NAME.exe or NAME.com for a NAME without an
// extension); nothing is ever handed to a shell, so a batch file (.bat,
// .cmd), which Windows would give to cmd.exe, is not started. The child gets `input` on its
// standard input, then the end of it; its standard output and error go to
// this process's standard error; it inherits the environment and nothing
// else that is open here. It starts with the system's default signal
// dispositions and mask (POSIX), in a process group of its own (POSIX) or
// a job object (Windows), so that a kill at the deadline reaches whatever
// it started too.
//
// Returns as soon as the child ends, or at `deadline` after killing it and
// its group: never later, even when something the child left behind still
// holds its standard input or output. A child that ends, or closes its
// input, before reading all of `input` is no failure here. SIGPIPE must be
// ignored in this process (platform/process.h does it for the programs), so
// that such a child cannot end this one. SIGCHLD is set back to its default
// here (POSIX), as a status cannot be waited for while it is ignored.
ChildEnd runChild(const std::vector<std::string>& argv, std::string_view input,
                  std::chrono::steady_clock::time_point deadline);

// The same, with the child's standard output sent to this process's
// standard error (as runChild sends it) or nowhere (a program whose report
// nobody reads), and only its errors to this process's standard error.
enum class ChildOutput { ToStandardError, Discarded };
ChildEnd runChildWithOutput(const std::vector<std::string>& argv, std::string_view input,
                            std::chrono::steady_clock::time_point deadline, ChildOutput output);

// "exited with status 3", "was killed by signal 9", "was still running
// after 10 s and was killed", "could not be started: No such file or
// directory": how a message goes on after the command's name.
std::string describe(const ChildEnd& end, std::chrono::seconds timeout);

}  // namespace harvane::platform
