// harvane-loggen's board mode: a trial board played through the real
// harvane. Nodes take calls over days at the hours a board is busy, from a
// set of regulars who come back and some new users, and mail on the nodes
// that take it; each session is appended to its node's caller log in the
// order the sessions end, and harvane runs for that node after each one,
// with its clock at the session's end (HARVANE_NOW).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace harvane::tools {

// What stops a play; what() has no line end.
class BoardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BoardPlay {
  std::string directory;               // the board, where harvane runs
  std::string boardConfiguration = "board.cfg";  // PCBDAT, in the directory
  std::string harvane;                 // the program to run
  std::int64_t firstDay = 0;           // days since 1970-01-01
  std::uint64_t days = 7;
  unsigned nodes = 3;
  unsigned mailNodes = 1;              // mail on nodes 1 to mailNodes
  unsigned callTenths = 300;           // callers' sessions a day on the board, on average, in tenths
  std::uint64_t seed = 1;
  std::vector<std::string> names;      // regulars first, then new users; empty for the built-in ones
};

// The limits of a play, which the options are held to.
constexpr std::uint64_t kMostDays = 3660;
constexpr unsigned kMostNodes = 64;
constexpr unsigned kMostCallTenths = 10000;
// Each session is a run of harvane, so the sessions a play may ask for
// (days times calls a day, in tenths).
constexpr std::uint64_t kMostCallTenthsInAll = 2000000;

struct BoardPlayed {
  std::uint64_t callers = 0;
  std::uint64_t mail = 0;
  std::uint64_t newUsers = 0;
};

// Plays the board: writes each played node's caller log anew, then the
// sessions, each followed by a run of harvane. Changes the current
// directory to the board's. Throws BoardError, and stops at the first run
// that fails (its errors are on standard error as it wrote them).
BoardPlayed playBoard(const BoardPlay& play);

}  // namespace harvane::tools
