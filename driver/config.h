// The board configuration file, of which only the 30th line is used: it
// names the caller logs, to which the node number is appended.
#pragma once

#include <string>

#include "platform/file.h"

namespace harvane::driver {

// Lines are read as text, each read taking at most 255 characters, so a
// longer line counts as several. A carriage return in front of a line feed
// is dropped and a byte 26 that ends the file is not read.
std::string readCallerLogBase(platform::FileSystem& fs, const std::string& path);

}  // namespace harvane::driver
