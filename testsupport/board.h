// The board configuration file of the tests: the 30th of its lines is the
// base name of the caller logs; a run reads no other, and lines follow it as
// they do in a real board's file.
#pragma once

#include <string>
#include <string_view>

namespace harvane::testing {

inline const std::string kBoardFile = "board.cfg";

// A board whose caller logs are `callerLogBase` followed by the node number.
inline std::string boardFile(std::string_view callerLogBase, std::string_view lineEnd = "\r\n") {
  static const char* const kLines[] = {
      "Board name: Harvane test board", "Sysop: SYSOP", "Main directory: BBS\\", "Nodes: 4",
      "Mail directory: BBS\\MAIL\\",    "Files directory: BBS\\FILES\\", "Opening hours: 00:00-24:00",
  };
  std::string out;
  for (int i = 1; i < 30; ++i) {
    const std::size_t n = static_cast<std::size_t>(i - 1);
    out += n < std::size(kLines) ? std::string(kLines[n]) : "Setting " + std::to_string(i) + ": 0";
    out += lineEnd;
  }
  out += callerLogBase;
  out += lineEnd;
  for (const char* line : {"Caller logs kept: 30 days", "Statistics: callerlog.dat"}) {
    out += line;
    out += lineEnd;
  }
  return out;
}

}  // namespace harvane::testing
