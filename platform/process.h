// Process state that the programs' main functions set before anything else.
#pragma once

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <csignal>
#include <cstdio>

namespace harvane::platform {

// Standard output gives the same bytes on every system (no CR added to LF
// on Windows), and a closed pipe shows up as a failed write instead of
// killing the program halfway.
inline void prepareStandardOutput() {
#ifdef _WIN32
  ::_setmode(::_fileno(stdout), _O_BINARY);
#else
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace harvane::platform
