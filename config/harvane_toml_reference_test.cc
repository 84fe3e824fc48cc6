// doc/harvane-toml.md is the one reference of harvane.toml; the manual page
// harvane.toml(5) is written beside it, in roff. Both must list every
// section and key that the reader takes, and no other.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "config/harvane_toml.h"

namespace harvane::config {
namespace {

using Keys = std::map<std::string, std::set<std::string>>;

std::string textOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Between `open` and `close` from the start of `line`, or "" when it does not begin with `open`.
std::string between(const std::string& line, const std::string& open, const std::string& close) {
  if (line.rfind(open, 0) != 0) return "";
  const auto end = line.find(close, open.size());
  return end == std::string::npos ? "" : line.substr(open.size(), end - open.size());
}

// "### `[SECTION]`" headings, and the first column of their tables, "| `KEY` |",
// up to the next heading of a chapter.
Keys keysOfTheDoc(const std::string& text) {
  Keys keys;
  std::istringstream lines(text);
  std::string line, section;
  while (std::getline(lines, line)) {
    if (line.rfind("## ", 0) == 0) section.clear();
    if (const std::string heading = between(line, "### `[", "]`"); !heading.empty()) {
      section = heading;
      keys[section];
    } else if (const std::string key = between(line, "| `", "` |"); !section.empty() && !key.empty()) {
      keys[section].insert(key);
    }
  }
  return keys;
}

// ".SS [SECTION]" and, in it, each ".TP" followed by ".B KEY", up to the next ".SH".
Keys keysOfTheManualPage(const std::string& text) {
  Keys keys;
  std::istringstream lines(text);
  std::string line, previous, section;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH", 0) == 0) section.clear();
    if (const std::string heading = between(line, ".SS [", "]"); !heading.empty()) {
      section = heading;
      keys[section];
    } else if (!section.empty() && previous == ".TP" && line.rfind(".B ", 0) == 0) {
      std::string key;
      for (std::size_t i = 3; i < line.size(); ++i) {
        if (line.compare(i, 2, "\\-") == 0) {
          key += '-';
          ++i;
        } else {
          key += line[i];
        }
      }
      keys[section].insert(key);
    }
    previous = line;
  }
  return keys;
}

TEST(HarvaneTomlReference, TheDocAndTheManualPageListWhatTheReaderTakes) {
  Keys reader;
  for (const auto& [section, keys] : everySection()) reader[section].insert(keys.begin(), keys.end());
  ASSERT_GE(reader.size(), 7u);
  EXPECT_EQ(keysOfTheDoc(textOf(HARVANE_SOURCE_DIR "/doc/harvane-toml.md")), reader) << "doc/harvane-toml.md";
  EXPECT_EQ(keysOfTheManualPage(textOf(HARVANE_SOURCE_DIR "/man/harvane.toml.5")), reader) << "man/harvane.toml.5";
}

// The two readings above, on texts that leave a key out or add one.
TEST(HarvaneTomlReference, EachReadingFindsTheSectionsAndKeysAsWritten) {
  const Keys expected = {{"history", {"file"}}, {"show", {"hide-names", "last"}}};
  EXPECT_EQ(keysOfTheDoc("## Sections\n| `[history]` | x |\n### `[history]`\n| key | value |\n|---|---|\n"
                         "| `file` | a path |\n### `[show]`\n| `hide-names` | names |\n| `last` | n |\n"
                         "## When something is wrong\n| `kept` | not a key |\n"),
            expected);
  EXPECT_EQ(keysOfTheManualPage(".SH DESCRIPTION\n.TP\n.B outside\n.SS [history]\n.TP\n.B file\n"
                                ".SS [show]\n.TP\n.B hide\\-names\nA list.\n.B true\n.TP\n.B last\n"
                                ".SH DIAGNOSTICS\n.TP\n.B kept\n"),
            expected);
}

}  // namespace
}  // namespace harvane::config
