/*
 * Builds fixed-size log lines and reads text and numbers out of them by column. The readers stay
 * within the 64 bytes even if no zero byte is found.
 */
#include "session/line.h"

#include <algorithm>
#include <cstring>

namespace harvane::session {

Line makeLine(std::string_view text) {
  Line line;
  line.fill(' ');
  // Longer text is cut at 62 characters, leaving room for the line end.
  std::copy_n(text.data(), std::min(text.size(), kTextLength), line.data());
  line[62] = '\r';
  line[63] = '\n';
  return line;
}

std::string_view textFrom(const Line& line, std::size_t column) {
  if (column > kTextLength) return {};
  const char* start = line.data() + column;
  // Until byte 62 is zeroed, the view of a full line also takes in the line end.
  return std::string_view(start, ::strnlen(start, kRecordSize - column));
}

bool matchesAt(const Line& line, std::size_t column, std::string_view text) {
  // The length test must come first, as memcmp would otherwise read past the array.
  return column + text.size() <= kRecordSize &&
         std::memcmp(line.data() + column, text.data(), text.size()) == 0;
}

bool isDated(const Line& line) { return line[0] != ' ' && line[2] == '-' && line[5] == '-'; }

std::int32_t readNumber(std::string_view text) {
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Unsigned arithmetic makes overflow wrap: 4294967297 becomes 1.
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

}  // namespace harvane::session
