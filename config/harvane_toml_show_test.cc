// The sections of harvane.toml that make the bulletins and the page: what
// they set, and each mistake told at its line and column.
#include <gtest/gtest.h>

#include "config/harvane_toml.h"

namespace harvane::config {
namespace {

// One text sets both a whole [show] and sections that leave keys out, so the checks below cover
// the values given as well as the defaults filled in for missing keys.
TEST(HarvaneTomlDisplays, SectionsSetTheBulletinsThePageAndWhatTheyShow) {
  const ExtensionsFile file = parseExtensions(
      "[show]\n"
      "hide-names = [\"SYSOP\", \"J\xC3\x96RG\"]\n"
      "hide-security = 100\n"
      "collapse-repeats = true\n"
      "date-format = \"%d.%m.%Y\"\n"
      "last = 8\n"
      "board-name = \"The Fjord \u00C5\"\n"
      "[bulletin.last]\n"
      "template = \"t/last.ans\"\n"
      "output = \"LAST.ANS\"\n"
      "[bulletin.web-part]\n"
      "template = \"t/part.html\"\n"
      "output = \"part.html\"\n"
      "encoding = \"html\"\n"
      "time-format = \"%H.%M\"\n"
      "[page]\n"
      "output = \"www/index.html\"\n",
      "harvane.toml");
  // The message is evaluated only when the assertion fails, so front() is never called on an empty
  // list.
  ASSERT_TRUE(file.problems.empty()) << file.problems.front();
  const Extensions& e = file.extensions;
  EXPECT_EQ(e.show.hideNames, (std::vector<std::string>{"SYSOP", "J\xC3\x96RG"}));
  EXPECT_EQ(e.show.hideSecurity, 100);
  EXPECT_TRUE(e.show.collapseRepeats);
  EXPECT_EQ(e.show.formats.date, "%d.%m.%Y");
  // The text gives [show] no time-format, so this is the default, standing beside a date that was
  // set.
  EXPECT_EQ(e.show.formats.time, "%H:%M");
  EXPECT_EQ(e.show.last, 8u);
  EXPECT_EQ(e.show.boardName, "The Fjord \xC3\x85");
  // This must stop the test on a wrong count, since the lines below index both elements.
  ASSERT_EQ(e.bulletins.size(), 2u);
  // The name keeps its "bulletin." prefix. The two sections stand in the text in alphabetical
  // order too, so these checks do not tell file order from sorted order.
  EXPECT_EQ(e.bulletins[0].name, "bulletin.last");
  EXPECT_EQ(e.bulletins[0].templatePath, "t/last.ans");
  EXPECT_EQ(e.bulletins[0].outputPath, "LAST.ANS");
  // [bulletin.last] gives no encoding and gets Cp437; the page below gives none either and gets
  // Html.
  EXPECT_EQ(e.bulletins[0].encoding, views::Encoding::Cp437);
  EXPECT_EQ(e.bulletins[1].encoding, views::Encoding::Html);
  // A bulletin's own time-format is kept with the bulletin; the one in [show] stays %H:%M.
  EXPECT_EQ(e.bulletins[1].timeFormat, "%H.%M");
  ASSERT_TRUE(e.page);
  EXPECT_EQ(e.page->outputPath, "www/index.html");
  EXPECT_FALSE(e.page->templatePath);  // the page that Harvane carries
  EXPECT_EQ(e.page->encoding, views::Encoding::Html);
}

TEST(HarvaneTomlDisplays, MistakesAreToldAtTheirPlaceAndSwitchNothingOn) {
  // Places count from 1. A missing key is told at its section's header (1:1), an unknown key at
  // the key, and a wrong value at the value: "hide-security = " is 16 characters long, so its
  // value starts at column 17.
  struct Case {
    std::string text;
    // The whole line is compared, so a change of wording in the parser has to be made here too. %O
    // counts as an unfinished conversion because in strftime O is only a modifier that needs a
    // letter after it.
    const char* problem;
  } cases[] = {
      {"[bulletin.a]\noutput = \"A.ANS\"\n", "harvane.toml:1:1: [bulletin.a] needs 'template'"},
      {"[bulletin.a]\ntemplate = \"a\"\noutput = \"A\"\nencoding = \"latin1\"\n",
       "harvane.toml:4:12: 'encoding' in [bulletin.a] must be \"cp437\", \"utf-8\" or \"html\""},
      {"[bulletin.a]\ntemplate = \"a\"\noutput = \"A\"\ncolour = 1\n",
       "harvane.toml:4:1: unknown key 'colour' in [bulletin.a]"},
      {"[page]\ntemplate = \"p.html\"\n", "harvane.toml:1:1: [page] needs 'output'"},
      {"[show]\nhide-names = \"SYSOP\"\n", "harvane.toml:2:14: 'hide-names' in [show] must be an array of names, not a string"},
      {"[show]\nhide-names = [1]\n", "harvane.toml:2:14: 'hide-names' in [show] must hold names (strings), not an integer"},
      {"[show]\nhide-security = \"high\"\n",
       "harvane.toml:2:17: 'hide-security' in [show] must be an integer, not a string"},
      {"[show]\ncollapse-repeats = 1\n",
       "harvane.toml:2:20: 'collapse-repeats' in [show] must be true or false, not an integer"},
      {"[show]\nboard-name = 7\n", "harvane.toml:2:14: 'board-name' in [show] must be a string, not an integer"},
      {"[show]\nboard-name = \"\"\n", "harvane.toml:2:14: 'board-name' in [show] must not be empty"},
      {"[show]\nboard-name = \"A\\u001B[2J\"\n",
       "harvane.toml:2:14: 'board-name' in [show] must not hold control characters"},
      {"[show]\nboard-name = \"" + std::string(61, 'x') + "\"\n",
       "harvane.toml:2:14: 'board-name' in [show] must be at most 60 characters long"},
      {"[show]\nlast = 0\n", "harvane.toml:2:8: 'last' in [show] must be from 1 to 1000"},
      {"[show]\ndate-format = \"\"\n", "harvane.toml:2:15: 'date-format' in [show] must not be empty"},
      // strftime would print an unknown conversion as it stands, or drop it.
      {"[show]\ndate-format = \"%d.%Q.%Y\"\n",
       "harvane.toml:2:15: 'date-format' in [show] has %Q, which is no conversion of a strftime pattern (such as "
       "%Y %m %d %H %M; %% for a % sign)"},
      {"[show]\ntime-format = \"%H:%O\"\n",
       "harvane.toml:2:15: 'time-format' in [show] ends in a '%' that begins no conversion (write %% for a % sign)"},
      {"[bulletin.a]\ntemplate = \"a\"\noutput = \"A\"\ndate-format = \"%Y-%m-%d %\"\n",
       "harvane.toml:4:15: 'date-format' in [bulletin.a] ends in a '%' that begins no conversion (write %% for a % "
       "sign)"},
      {"[bulletin]\nx = 1\n", "harvane.toml:2:5: 'bulletin.x' must be a section [bulletin.x], not an integer"},
  };
  for (const auto& c : cases) {
    const ExtensionsFile file = parseExtensions(c.text, "harvane.toml");
    // Exactly one problem: a mistake must not bring further reports after it. The assertion also
    // guards the index below, and a failure ends the test with the later cases untried.
    ASSERT_EQ(file.problems.size(), 1u) << c.text;
    EXPECT_EQ(file.problems[0], c.problem);
    // A bulletin with one bad key is dropped whole, even when its template and output are good.
    EXPECT_TRUE(file.extensions.bulletins.empty());
    EXPECT_FALSE(file.extensions.page);
  }
}

// The board's name is [board] name; [show] board-name, its older spelling,
// still names it in the files written with it.
TEST(HarvaneTomlDisplays, TheBoardIsNamedByBoardOrByShowsOlderKey) {
  struct Case {
    const char* text;
    // Nothing when no name could be taken: an unknown key beside a good name in [board] loses the
    // name as well. An empty [board] name is told, and [show]'s "Fjordheim" is then used.
    std::optional<std::string> boardName;
    // Two equal names give no problem; two that differ give one, told at [board]'s value and
    // naming the line of the other.
    std::vector<std::string> problems;
  } cases[] = {
      {"[board]\nname = \"The Fjord\"\n", "The Fjord", {}},
      {"[show]\nboard-name = \"The Fjord\"\n", "The Fjord", {}},
      {"[show]\nboard-name = \"The Fjord\"\n[board]\nname = \"The Fjord\"\n", "The Fjord", {}},
      {"[board]\nname = \"The Fjord\"\n\n[show]\nlast = 8\nboard-name = \"Fjordheim\"\n",
       "The Fjord",
       {"harvane.toml:2:8: 'name' in [board] is \"The Fjord\", but 'board-name' in [show] (line 6) is \"Fjordheim\": "
        "[board]'s is used; keep one of them (board-name is its older spelling)"}},
      {"[board]\n", std::nullopt, {"harvane.toml:1:1: [board] needs 'name'"}},
      {"[board]\nname = \"The Fjord\"\nsysop = \"Per\"\n", std::nullopt,
       {"harvane.toml:3:1: unknown key 'sysop' in [board]"}},
      {"[board]\nname = \"\"\n[show]\nboard-name = \"Fjordheim\"\n", "Fjordheim",
       {"harvane.toml:2:8: 'name' in [board] must not be empty"}},
      {"[board]\nname = \"A\\u0007\"\n", std::nullopt,
       {"harvane.toml:2:8: 'name' in [board] must not hold control characters"}},
      {"[board]\nname = 60\n", std::nullopt, {"harvane.toml:2:8: 'name' in [board] must be a string, not an integer"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ExtensionsFile file = parseExtensions(c.text, "harvane.toml");
    EXPECT_EQ(file.problems, c.problems);
    EXPECT_EQ(file.extensions.show.boardName, c.boardName);
    // This holds even where the two names disagree and [show] is one of the sides.
    EXPECT_FALSE(file.showRefused) << "a name hides nothing";
  }
  // The limit counts characters, not bytes: 59 x's and one Å are 60 characters in 61 bytes, and
  // are taken.
  const std::string longest = "[board]\nname = \"" + std::string(59, 'x') + "\u00C5\"\n";
  EXPECT_EQ(parseExtensions(longest, "harvane.toml").extensions.show.boardName, std::string(59, 'x') + "\xC3\x85");
  // 61 one-byte characters are one too many.
  const ExtensionsFile tooLong = parseExtensions("[board]\nname = \"" + std::string(61, 'x') + "\"\n", "harvane.toml");
  EXPECT_EQ(tooLong.problems,
            std::vector<std::string>{"harvane.toml:2:8: 'name' in [board] must be at most 60 characters long"});
}

// Bulletins and the page made without a [show] that has a problem would
// show whom it hides: none is made, each is named, wherever [show] stands.
TEST(HarvaneTomlDisplays, ABrokenShowKeepsEveryDisplayFromBeingMade) {
  // [metrics] is here for contrast: it must still be made when the bulletin and the page are not.
  const char* const kDisplays =
      "[bulletin.a]\ntemplate = \"a.ans\"\noutput = \"A.ANS\"\n[page]\noutput = \"index.html\"\n"
      "[metrics]\nfile = \"h.prom\"\n";
  // The first text breaks hide-names itself and has [show] in front. The second has a good
  // hide-names and a bad last, with [show] at the end: any problem in the section is enough, and
  // displays already read must be taken back.
  for (const std::string& text : {std::string("[show]\nhide-names = \"SYSOP\"\n") + kDisplays,
                                  std::string(kDisplays) + "[show]\nhide-names = [\"SYSOP\"]\nlast = 0\n"}) {
    SCOPED_TRACE(text);
    const ExtensionsFile file = parseExtensions(text, "harvane.toml");
    EXPECT_TRUE(file.showRefused);
    // The withheld outputs are told in a list of their own and do not add to the problems.
    EXPECT_EQ(file.problems.size(), 1u);
    EXPECT_EQ(file.withheld,
              (std::vector<std::string>{
                  "harvane: A.ANS: not written: [show] has a problem, and what it hides would be shown",
                  "harvane: index.html: not written: [show] has a problem, and what it hides would be shown"}));
    EXPECT_TRUE(file.extensions.bulletins.empty());
    EXPECT_FALSE(file.extensions.page);
    EXPECT_TRUE(file.extensions.metrics) << "what [show] has no part in is made";
  }
  // The same displays with a sound [show] show that it was the problem, and not hiding names as
  // such, that held them back.
  const ExtensionsFile good = parseExtensions(std::string("[show]\nhide-names = [\"SYSOP\"]\n") + kDisplays, "harvane.toml");
  EXPECT_FALSE(good.showRefused);
  EXPECT_TRUE(good.problems.empty());
  EXPECT_TRUE(good.withheld.empty());
  EXPECT_EQ(good.extensions.bulletins.size(), 1u);
}

}  // namespace
}  // namespace harvane::config
