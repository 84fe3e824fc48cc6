/*
 * Checks the console report by capturing what printReport writes and comparing text. One test pins
 * the whole output for a filled record, the other looks at selected lines of a nearly empty one.
 */
#include "report/report.h"

#include <gtest/gtest.h>

#include "testsupport/capture.h"
#include "testsupport/records.h"

namespace harvane::report {
namespace {

TEST(Report, PrintsTheSeventeenLinesInOrder) {
  // The dates and times have the form that dateNumber and timeNumber produce: 261222 is 22-12-26,
  // and 872 is 14 * 60 + 32, or 14:32. An end time of 5 is five minutes past midnight on the next
  // day.
  record::SessionRecord r = testing::sessionRecord({
      {"kind", 1}, {"startDate", 261222}, {"startTime", 872}, {"endDate", 261223}, {"endTime", 5},
      {"userName", "ANNA LEE"}, {"location", "OSLO, NORWAY"}, {"connectRate", 28800},
      {"security", -1},  // 16-bit fields print as signed values
      {"uploads", -32768}, {"uploadBytes", -2}, {"downloads", 3}, {"downloadBytes", 1234567},
      {"chatUsed", 1}, {"newUser", 1}, {"messagesLeft", 2},
      {"node", 7},  // not printed, nor are the fields below
      {"reportedCalls", 99}, {"logStart", 64}, {"logEnd", 640}});
  testing::Capture out;
  printReport(r, 2, out.file());
  // Comparing the complete text makes an extra line, a changed label or a swapped order fail too.
  EXPECT_EQ(out.text(),
            "Type 1\n"
            "Start Date 261222\n"
            "Start Time 872\n"
            "End Date 261223\n"
            "End Time 5\n"
            "User: ANNA LEE\n"
            "Location: OSLO, NORWAY\n"
            "Connect Rate 28800\n"
            "Disconnect: 2\n"
            "Security: -1\n"
            "Uploads: -32768\n"
            "Upload Bytes: -2\n"
            "Downloads: 3\n"
            "Download Bytes: 1234567\n"
            "Chat: 1\n"
            "New User: 1\n"
            "Messages written: 2\n");
}

TEST(Report, PrintsEmptyTextsForAMailSessionWithoutActivity) {
  record::SessionRecord r;
  r.kind = 2;
  testing::Capture out;
  printReport(r, 1, out.file());
  std::string text = out.text();
  // The leading line feed ties "User:" to the start of a line, and the match shows that empty
  // texts still keep their label and blank.
  EXPECT_NE(text.find("\nUser: \nLocation: \n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nDisconnect: 1\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace harvane::report
