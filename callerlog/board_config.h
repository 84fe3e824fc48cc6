// The board configuration file, of which only the 30th line is used: it
// names the caller logs, to which the node number is appended.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/file.h"

namespace harvane::callerlog {

// The file cannot be opened or read, or has fewer than 30 lines: the
// message, which a run prints as it stands (status 1), and what the sysop
// needs beside it (the reason it cannot be opened), for standard error.
class BoardConfigError : public std::runtime_error {
 public:
  explicit BoardConfigError(const std::string& message, std::string detail = {})
      : std::runtime_error(message), detail_(std::move(detail)) {}
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

// Lines are read as text, each read taking at most 255 characters, so a
// longer line counts as several. A carriage return in front of a line feed
// is dropped and a byte 26 that ends the file is not read.
std::string readCallerLogBase(platform::FileSystem& fs, const std::string& path);

}  // namespace harvane::callerlog
