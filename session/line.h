// A caller-log record as the parsers see it: 64 bytes, of which the first 62
// are its text; byte 62 is always zero, so the text is zero-terminated.
// Columns are 0-based byte indexes into the text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace harvane::session {

constexpr std::size_t kRecordSize = 64;
constexpr std::size_t kTextLength = 62;
using Line = std::array<char, kRecordSize>;

// Makes a line from a readable text, padded with blanks to 62 characters
// and ended with a carriage return and line feed, as the host writes it.
Line makeLine(std::string_view text);

// The text from `column` up to the first zero byte at or after it.
std::string_view textFrom(const Line& line, std::size_t column);

// Do the `text.size()` characters from `column` equal `text`?
bool matchesAt(const Line& line, std::size_t column, std::string_view text);

// A dated record: column 0 is not a blank, columns 2 and 5 are "-".
bool isDated(const Line& line);

// Reads a number: leading white space, an optional sign, then decimal digits
// up to the first other character; no digits give 0. Too many digits wrap
// around at 32 bits rather than overflow.
std::int32_t readNumber(std::string_view text);

}  // namespace harvane::session
