// A value in a message, shown so that the message stays on one line and
// sends a terminal no control, whatever a file name, a key of harvane.toml
// or anything else that the sysop or a caller wrote holds.
#pragma once

#include <string>
#include <string_view>

namespace harvane::platform {

// `text` with a line feed, a carriage return and a tab as \n, \r and \t,
// every other control (U+0000 to U+001F, U+007F, and U+0080 to U+009F,
// two bytes in UTF-8) as \uXXXX; all else as it stands. What it gives back
// it gives back unchanged, so a message made of shown values may be shown
// again whole.
std::string shown(std::string_view text);

}  // namespace harvane::platform
