// Every file a run writes, as the sections of harvane.toml name them: the
// list that the clash rule, the removal of a stopped run's temporary files
// and the renderer all take.
#include <gtest/gtest.h>

#include "config/harvane_toml.h"

namespace harvane::config {
namespace {

// The sections in an order unlike a run's: a run writes each bulletin in
// the file's order, then the page, then the metrics file.
const char* const kEveryOutput =
    "[metrics]\nfile = \"harvane.prom\"\n"
    "[page]\noutput = \"index.html\"\n"
    "[history]\nfile = \"history.dat\"\n"
    "[bulletin.z]\ntemplate = \"z.ans\"\noutput = \"Z.ANS\"\n"
    "[bulletin.a]\ntemplate = \"a.ans\"\noutput = \"A.ANS\"\n";

std::vector<std::string> sectionsOf(const Extensions& e) {
  std::vector<std::string> sections;
  for (const Output& o : e.outputs()) sections.push_back(o.section + " " + o.path);
  return sections;
}

TEST(HarvaneTomlOutputs, ListsEveryFileInTheOrderARunWritesThem) {
  const ExtensionsFile file = parseExtensions(kEveryOutput, "harvane.toml");
  ASSERT_TRUE(file.problems.empty()) << file.problems.front();
  const std::vector<Output> outputs = file.extensions.outputs();
  EXPECT_EQ(sectionsOf(file.extensions),
            (std::vector<std::string>{"bulletin.z Z.ANS", "bulletin.a A.ANS", "page index.html", "metrics harvane.prom"}));
  ASSERT_EQ(outputs.size(), 4u);
  EXPECT_EQ(outputs[0].display, &file.extensions.bulletins[0]);
  EXPECT_EQ(outputs[2].display, &*file.extensions.page);
  EXPECT_EQ(outputs[2].kind, OutputKind::Display);
  EXPECT_EQ(outputs[3].kind, OutputKind::Metrics);
  EXPECT_EQ(outputs[3].display, nullptr);
  EXPECT_TRUE(parseExtensions("[history]\nfile = \"h.dat\"\n[hook]\ncommand = [\"x\"]\n", "harvane.toml")
                  .extensions.outputs()
                  .empty());
}

TEST(HarvaneTomlOutputs, KeepOutputsLeavesOutEachFileWhoseFlagIsFalse) {
  struct Case {
    const char* why;
    std::vector<bool> kept;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"all kept", {true, true, true, true},
       {"bulletin.z Z.ANS", "bulletin.a A.ANS", "page index.html", "metrics harvane.prom"}},
      {"a bulletin between others", {true, false, true, true}, {"bulletin.z Z.ANS", "page index.html", "metrics harvane.prom"}},
      {"the page and the metrics", {true, true, false, false}, {"bulletin.z Z.ANS", "bulletin.a A.ANS"}},
      {"the metrics alone", {true, true, true, false}, {"bulletin.z Z.ANS", "bulletin.a A.ANS", "page index.html"}},
      {"none", {false, false, false, false}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ExtensionsFile file = parseExtensions(kEveryOutput, "harvane.toml");
    file.extensions.keepOutputs(c.kept);
    EXPECT_EQ(sectionsOf(file.extensions), c.left);
    EXPECT_TRUE(file.extensions.history) << "what writes no output is kept";
  }
}

}  // namespace
}  // namespace harvane::config
