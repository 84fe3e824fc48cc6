// The parts that every form of a query's output is made of.
#include "views/format_parts.h"

#include <gtest/gtest.h>

#include <vector>

namespace harvane::views {
namespace {

// Every text that a spreadsheet would take for a formula, a tab and a CR
// at its start included, but no number.
TEST(CsvLine, TextsThatLookLikeFormulasAreMadePlainText) {
  const std::vector<parts::Value> cells = {"=1", "+1", "-1", "@A1", "\tx", "\rx", "a=1", "", std::int64_t{-5}};
  EXPECT_EQ(parts::csvLine(cells), "'=1,'+1,'-1,'@A1,'\tx,\"'\rx\",a=1,,-5\r\n");
  EXPECT_EQ(parts::csvLine(cells, true), "=1,+1,-1,@A1,\tx,\"\rx\",a=1,,-5\r\n");
}

}  // namespace
}  // namespace harvane::views
