// Names and places in callerlog.dat come from the board in code page 437.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harvane::views {

// Decodes code page 437 into UTF-8. The bytes below 0x20 and 0x7F become
// the glyphs the board shows for them, never control characters.
std::string cp437ToUtf8(std::string_view text);

// Columns that a UTF-8 text decoded from code page 437 takes: one per
// character.
std::size_t displayWidth(std::string_view utf8);

// Encodes UTF-8 into code page 437: the inverse of cp437ToUtf8, so that
// text decoded from the board's bytes comes back as those bytes. A
// character that code page 437 lacks, or a byte that is not UTF-8, becomes
// '?'.
std::string utf8ToCp437(std::string_view utf8);

// The offset of the first byte of `text` that starts no whole UTF-8
// sequence of a character (a stray continuation byte, a sequence cut short
// or overlong, a surrogate, beyond U+10FFFF); nothing for valid UTF-8.
std::optional<std::size_t> invalidUtf8At(std::string_view text);

// `text` with each such byte replaced by U+FFFD, so that what is written
// as UTF-8 is UTF-8.
std::string validUtf8(std::string_view text);

// UTF-8 with every capital letter that code page 437 has (Latin, and the
// Greek of its mathematical signs) made small, so that names compare
// without regard to case. Other text is kept.
std::string foldCase(std::string_view utf8);

}  // namespace harvane::views
