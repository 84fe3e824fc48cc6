/*
 * Checks the decoding of code page 437 into UTF-8, the column count of the result, and the finding
 * and replacing of bytes that are not valid UTF-8. Tables of cases give each input with its
 * expected output, and one test runs through the bytes 1 to 255 together.
 */
#include "views/cp437.h"

#include <gtest/gtest.h>

namespace harvane::views {
namespace {

TEST(Cp437, DecodesEveryRangeIntoUtf8) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"ANNA LEE, OSLO", "ANNA LEE, OSLO"},
      {"\x80\x81\x82", "\u00C7\u00FC\u00E9"},                // Çüé
      {"M\x94ller", "M\u00F6ller"},                          // Möller
      {"\x9E\x9F", "\u20A7\u0192"},                          // ₧ƒ
      {"\xB0\xC9\xCD\xBB", "\u2591\u2554\u2550\u2557"},      // ░╔═╗
      {"\xE1\xE6\xEE", "\u00DF\u00B5\u03B5"},                // ßµε
      {"\xFB\xFD\xFE\xFF", "\u221A\u00B2\u25A0\u00A0"},      // √²■ and no-break space
      {"\x01\x1B\x7F", "\u263A\u2190\u2302"},                // glyphs, never control characters
  };
  for (const auto& c : cases) EXPECT_EQ(cp437ToUtf8(c.in), c.out) << c.in;
}

TEST(Cp437, EveryByteTakesOneColumn) {
  std::string all;
  // Byte 0 is left out, as its table entry is U+0000; hence 255 columns below.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string utf8 = cp437ToUtf8(all);
  EXPECT_EQ(displayWidth(utf8), 255u);
  // The bytes of multi-byte UTF-8 sequences are all 0x80 or above, so a byte under 0x20 here could
  // only be a control character itself.
  for (unsigned char c : utf8) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "control byte " << int(c);
}

TEST(Utf8, FindsTheFirstByteThatIsNoCharacter) {
  // Some literals are split after an escape because a hex escape takes in every hex digit that
  // follows: unsplit, the B after \xFF would become part of it.
  struct Case {
    std::string in;
    std::optional<std::size_t> at;
    std::string valid;
  } cases[] = {
      {"", std::nullopt, ""},
      {"ANNA \u00D6\u2554\U0001F600", std::nullopt, "ANNA \u00D6\u2554\U0001F600"},
      {"A\xFF" "B", 1, "A\uFFFD" "B"},                       // not a lead byte
      {"\x80", 0, "\uFFFD"},                                 // a stray continuation
      {"AB\xC3", 2, "AB\uFFFD"},                             // cut short
      {"\xE2\x95" "A", 0, "\uFFFD\uFFFD" "A"},
      {"\xC0\xAF", 0, "\uFFFD\uFFFD"},                     // an overlong '/'
      {"\xE0\x80\xAF", 0, "\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80", 0, "\uFFFD\uFFFD\uFFFD"},         // a surrogate
      {"\xF4\x90\x80\x80", 0, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xEF\xBB\xBFok", std::nullopt, "\xEF\xBB\xBFok"},  // a byte order mark is a character
  };
  for (const auto& c : cases) {
    // Names the input in a failure message, since both expectations run for every case in the
    // loop.
    SCOPED_TRACE(c.in);
    EXPECT_EQ(invalidUtf8At(c.in), c.at);
    EXPECT_EQ(validUtf8(c.in), c.valid);
  }
}

}  // namespace
}  // namespace harvane::views
