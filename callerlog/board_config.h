// The board configuration file, of which only the 30th line is used: it
// names the caller logs, to which the node number is appended.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/file.h"

namespace harvane::callerlog {

// The file cannot be opened or read, or has fewer than 30 lines: the
// message, which a run prints as it stands (status 1).
class BoardConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Lines are read as text, each read taking at most 255 characters, so a
// longer line counts as several. A carriage return in front of a line feed
// is dropped and a byte 26 that ends the file is not read.
std::string readCallerLogBase(platform::FileSystem& fs, const std::string& path);

}  // namespace harvane::callerlog
