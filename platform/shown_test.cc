#include "platform/shown.h"

#include <gtest/gtest.h>

namespace harvane::platform {
namespace {

TEST(Shown, EveryControlIsAnEscapeAndAllElseStands) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string("\x1b[2J\x07\x7f", 6) + std::string(1, '\0'), "\\u001B[2J\\u0007\\u007F\\u0000"},
      {"\xc2\x9b" "31m", "\\u009B31m"},                           // C1 CSI, two bytes in UTF-8
      {"K\xc3\xb6ln \xc2\xa0 C:\\hooks\\x", "K\xc3\xb6ln \xc2\xa0 C:\\hooks\\x"},  // text, backslashes and all
      {"\xc2" "A", "\xc2" "A"},                                   // no C1 here: nothing eaten
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(c.text), c.shown);
    EXPECT_EQ(shown(c.shown), c.shown) << "shown twice is shown once";
  }
}

}  // namespace
}  // namespace harvane::platform
