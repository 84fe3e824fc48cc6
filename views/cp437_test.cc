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
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string utf8 = cp437ToUtf8(all);
  EXPECT_EQ(displayWidth(utf8), 255u);
  for (unsigned char c : utf8) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "control byte " << int(c);
}

}  // namespace
}  // namespace harvane::views
