/*
 * Exercises the column readers and the number reader on lines built with makeLine and on short
 * literals, concentrating on the edges: column limits, early zero bytes, signs and wrap-around.
 */
#include "session/line.h"

#include <gtest/gtest.h>

namespace harvane::session {
namespace {

TEST(ReadNumber, FollowsTheNumberReadingRule) {
  struct Case {
    std::string_view text;
    std::int32_t value;
  } cases[] = {
      {"123", 123},
      {"  \t42abc", 42},
      {"-17", -17},
      {"+8", 8},
      {"", 0},
      {"abc", 0},
      {"- 5", 0},          // the sign must touch the digits
      {"12 34", 12},
      {"2147483647", 2147483647},
      {"4294967297", 1},   // wraps at 32 bits instead of overflowing
      {"70000", 70000},
      {std::string_view("7\0" "9", 3), 7},
  };
  for (const auto& c : cases) EXPECT_EQ(readNumber(c.text), c.value) << "text '" << c.text << "'";
}

// Column 17 is the "X", right behind the date, the bracketed time and a blank.
TEST(Line, IsPaddedAndZeroTerminatedAt62) {
  Line line = makeLine("06-15-97 (14:32) X");
  // makeLine leaves a carriage return here; without this zero, the text from column 0 would be 64
  // characters long.
  line[62] = '\0';
  EXPECT_EQ(textFrom(line, 0).size(), 62u);
  EXPECT_EQ(textFrom(line, 17).substr(0, 2), "X ");
  EXPECT_EQ(textFrom(line, 62), "");
  // Byte 63 still holds the line feed, so the empty result comes from the column check, not from a
  // zero byte.
  EXPECT_EQ(textFrom(line, 63), "") << "a column past the text holds nothing";
  line[20] = '\0';
  EXPECT_EQ(textFrom(line, 0).size(), 20u) << "a text stops at its first zero byte";
}

TEST(Line, DatedRecords) {
  struct Case {
    std::string_view text;
    bool dated;
  } cases[] = {
      {"06-15-97 (14:32) Off Normally", true},
      {"xx-yy-zz", true},                // only the dashes are looked at
      {" 6-15-97 (14:32) text", false},  // blank in column 0
      {"      Batch Dnld: 1", false},
      {"06/15/97 (14:32)", false},
      {"**************************************************************", false},
  };
  for (const auto& c : cases) {
    // Byte 62 needs no zero here, since isDated reads only columns 0, 2 and 5.
    EXPECT_EQ(isDated(makeLine(c.text)), c.dated) << c.text;
  }
}

}  // namespace
}  // namespace harvane::session
