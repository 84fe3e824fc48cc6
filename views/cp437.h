// Names and places in callerlog.dat come from the board in code page 437.
#pragma once

#include <string>
#include <string_view>

namespace harvane::views {

// Decodes code page 437 into UTF-8. The bytes below 0x20 and 0x7F become
// the glyphs the board shows for them, never control characters.
std::string cp437ToUtf8(std::string_view text);

// Columns that a UTF-8 text decoded from code page 437 takes: one per
// character.
std::size_t displayWidth(std::string_view utf8);

}  // namespace harvane::views
