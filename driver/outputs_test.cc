// An output of harvane.toml that names a file the run reads or keeps is
// left out, with a line that says which, and the others are still made.
#include "driver/outputs.h"

#include <gtest/gtest.h>

namespace harvane::driver {
namespace {

TEST(Outputs, AnOutputThatNamesAFileTheRunNeedsIsLeftOut) {
  const std::vector<KeptFile> kept{{"callerlog.dat", "the statistics file callerlog.dat"},
                                   {"callerlog.dat", "a node's spool", true},
                                   {"harvane.toml", "harvane.toml itself"}};
  struct Case {
    const char* toml;
    std::vector<std::string> problems;
    std::vector<std::string> written;  // the bulletins, the page, the metrics file left in
  } cases[] = {
      {"[bulletin.a]\ntemplate = \"t/a.ans\"\noutput = \"./callerlog.dat\"\n"
       "[bulletin.b]\ntemplate = \"t/b.ans\"\noutput = \"B.ANS\"\n",
       {"harvane: ./callerlog.dat: not written: it names the statistics file callerlog.dat"},
       {"B.ANS"}},
      {"[history]\nfile = \"h.dat\"\n[page]\noutput = \"www/../h.dat\"\n",
       {"harvane: www/../h.dat: not written: it names the history file h.dat"},
       {}},
      {"[metrics]\nfile = \"harvane.toml\"\n", {"harvane: harvane.toml: not written: it names harvane.toml itself"}, {}},
      // A later bulletin's template is read after an earlier output is written.
      {"[bulletin.a]\ntemplate = \"t/a.ans\"\noutput = \"t/b.ans\"\n"
       "[bulletin.b]\ntemplate = \"t/b.ans\"\noutput = \"B.ANS\"\n",
       {"harvane: t/b.ans: not written: it names the template of [bulletin.b]"},
       {"B.ANS"}},
      {"[metrics]\nfile = \"A.ANS\"\n[bulletin.a]\ntemplate = \"t/a.ans\"\noutput = \"A.ANS\"\n"
       "[page]\noutput = \"A.ANS\"\n",
       {"harvane: A.ANS: not written: it names the output of [bulletin.a] too",
        "harvane: A.ANS: not written: it names the output of [bulletin.a] too"},
       {"A.ANS"}},
      // The first in the file is made, whatever the names' order.
      {"[bulletin.zeta]\ntemplate = \"t/z.ans\"\noutput = \"Z.ANS\"\n"
       "[bulletin.alpha]\ntemplate = \"t/a.ans\"\noutput = \"Z.ANS\"\n",
       {"harvane: Z.ANS: not written: it names the output of [bulletin.zeta] too"},
       {"Z.ANS"}},
      // Any node's spool, not only the running node's: another node's session waits there.
      {"[metrics]\nfile = \"callerlog.dat.node12.spool\"\n[page]\noutput = \"www/../callerlog.dat.node7.spool\"\n",
       {"harvane: www/../callerlog.dat.node7.spool: not written: it names a node's spool",
        "harvane: callerlog.dat.node12.spool: not written: it names a node's spool"},
       {}},
      // Names of a spool's form that are no spool of this file.
      {"[metrics]\nfile = \"other.dat.node1.spool\"\n[page]\noutput = \"callerlog.dat.node01.spool\"\n"
       "[bulletin.a]\ntemplate = \"t/a.ans\"\noutput = \"callerlog.dat.node99999999.spool\"\n",
       {},
       {"callerlog.dat.node99999999.spool", "callerlog.dat.node01.spool", "other.dat.node1.spool"}},
      {"[history]\nfile = \"h.dat\"\n[metrics]\nfile = \"h.prom\"\n[page]\noutput = \"index.html\"\n"
       "[bulletin.a]\ntemplate = \"t/a.ans\"\noutput = \"A.ANS\"\n",
       {},
       {"A.ANS", "index.html", "h.prom"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml);
    ExtensionsFile file = parseExtensions(c.toml, "harvane.toml");
    ASSERT_TRUE(file.problems.empty()) << file.problems.front();
    EXPECT_EQ(leaveOutClashes(file.extensions, kept), c.problems);
    std::vector<std::string> written;
    for (const auto& b : file.extensions.bulletins) written.push_back(b.outputPath);
    if (file.extensions.page) written.push_back(file.extensions.page->outputPath);
    if (file.extensions.metrics) written.push_back(file.extensions.metrics->file);
    EXPECT_EQ(written, c.written);
  }
}

}  // namespace
}  // namespace harvane::driver
