#include "session/login.h"

#include <gtest/gtest.h>

#include "testsupport/fixtures.h"

namespace harvane::session {
namespace {

using testing::padded;

// The trace as a console prints it: a line end behind each piece that
// is a line.
class TraceText final : public TraceSink {
 public:
  void writeLine(std::string_view piece) override {
    text_ += piece;
    text_ += '\n';
  }
  void write(std::string_view piece) override { text_ += piece; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

Line text(std::string_view s) {
  Line line = makeLine(s);
  line[62] = '\0';
  return line;
}

TEST(DateAndTimeNumbers, TakeTheFieldsInTheOrderTheyStand) {
  struct Case {
    std::string_view line;
    std::int32_t date;
    std::int32_t time;
  } cases[] = {
      {"06-15-97 (14:32) x", 971506, 872},
      {"12-31-99 (23:59) x", 993112, 1439},
      {"01-01-00 (00:00) x", 101, 0},
      {"1 -2 -3  (1 :2 ) x", 30201, 62},   // each field read as a number on its own
      {"ab-cd-ef (gh:ij) x", 0, 0},        // no digits read as 0
      {"06+15+97 (14-32) x", 971506, 872}, // columns 2, 5 and 12 are not looked at
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dateNumber(text(c.line)), c.date) << c.line;
    EXPECT_EQ(timeNumber(text(c.line)), c.time) << c.line;
  }
}

TEST(LoginLine, ReadsEachKindOfSession) {
  struct Case {
    std::string_view line;
    record::SessionKind kind;
    std::string_view user;
    std::string_view location;
    std::int32_t rate;
    std::int16_t newUser;
    std::string_view lengths;  // the trace behind the record's text
  } cases[] = {
      {"06-15-97 (14:32) Beginning incoming mail transfer.", record::SessionKind::IncomingMail, "", "", 0, 0, ""},
      {"06-15-97 (14:32) Beginning mail run with 1:2/3", record::SessionKind::MailRun, "", "", 0, 0, ""},
      {"06-15-97 (14:32) Beginning incoming mail", record::SessionKind::Caller, "", "", 0, 0, "!"},
      {"06-15-97 (14:32) Node(1) ANNA LEE (28800) at: OSLO, NORWAY", record::SessionKind::Caller,
       "ANNA LEE", "OSLO, NORWAY", 28800, 0, "Len: 8\nLen: 5\n"},
      {"06-15-97 (14:32) Node(1) BO (2400) at: * NEW USER *", record::SessionKind::Caller, "BO",
       "* NEW USER *", 2400, 1, "Len: 2\nLen: 4\n"},
      {"06-15-97 (14:32) Node(1) BO (2400) at: * NEW USER *X", record::SessionKind::Caller, "BO",
       "* NEW USER *X", 2400, 0, "Len: 2\nLen: 4\n"},
      // The name is cut to 25 characters; its printed length is the whole.
      {"06-15-97 (14:32) N(1) ABCDEFGHIJKLMNOPQRSTUVWXYZ (9600) at: X", record::SessionKind::Caller,
       "ABCDEFGHIJKLMNOPQRSTUVWXY", "X", 9600, 0, "Len: 26\nLen: 4\n"},
      // A "(" right where the name starts leaves the name empty.
      {"06-15-97 (14:32) Node(1) (14400) at: BERGEN", record::SessionKind::Caller, "", "BERGEN", 14400, 0,
       "Len: -1\nLen: 5\n"},
      // Nothing behind the rate: no location.
      {"06-15-97 (14:32) Node(1) CARL (ARQ)", record::SessionKind::Caller, "CARL", "", 0, 0,
       "Len: 4\nLen: 3\n"},
      // A location as long as the line allows is cut to 25 characters.
      {"06-15-97 (14:32) N(1) D (1) at: A LONG LOCATION THAT GOES TO THE END", record::SessionKind::Caller,
       "D", "A LONG LOCATION THAT GOES", 1, 0, "Len: 1\nLen: 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    record::SessionRecord record;
    TraceText trace;
    Line line = text(c.line);
    if (c.lengths == "!") {
      // Looks like a mail login but is not: the caller rules make it illegal.
      EXPECT_THROW(parseLoginLine(line, record, trace), IllegalLoginLine);
      continue;
    }
    parseLoginLine(line, record, trace);
    EXPECT_EQ(record.kind, static_cast<std::int16_t>(c.kind));
    EXPECT_EQ(record.startDate, 971506);
    EXPECT_EQ(record.startTime, 872);
    EXPECT_EQ(record::textOf(record.userName), c.user);
    EXPECT_EQ(record::textOf(record.location), c.location);
    EXPECT_EQ(record.connectRate, c.rate);
    EXPECT_EQ(record.newUser, c.newUser);
    EXPECT_EQ(trace.text(), "Line: " + padded(c.line) + std::string(c.lengths));
  }
}

TEST(LoginLine, IsIllegalWithoutTheBracketsAroundNameAndRate) {
  struct Case {
    std::string_view line;
    std::string_view lengths;  // printed before the error
  } cases[] = {
      {"06-15-97 (14:32) no closing bracket at all", ""},
      {"06-15-97 (14:32) Node(1) NAME WITHOUT RATE", ""},
      {"06-15-97 (14:32) Node(1) NAME (28800 never closed", "Len: 4\n"},
      // The name would start behind the end of the text.
      {"06-15-97 (14:32) abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstu)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    record::SessionRecord record;
    TraceText trace;
    EXPECT_THROW(parseLoginLine(text(c.line), record, trace), IllegalLoginLine);
    EXPECT_EQ(trace.text(), "Line: " + padded(c.line) + std::string(c.lengths));
    EXPECT_EQ(record.kind, 1);
  }
}

TEST(LogoffLine, TellsHowTheSessionEnded) {
  struct Case {
    record::SessionKind kind;
    std::string_view line;
    record::DisconnectKind disconnect;
  } cases[] = {
      {record::SessionKind::Caller, "06-16-97 (00:05) Off Normally", 1},
      {record::SessionKind::Caller, "06-16-97 (00:05) Carrier lost            ... Off Normally", 1},
      {record::SessionKind::Caller, "06-16-97 (00:05) Carrier lost", 2},
      {record::SessionKind::Caller, "06-16-97 (00:05) off normally", 2},
      {record::SessionKind::IncomingMail, "06-16-97 (00:05) Carrier lost", 1},
      {record::SessionKind::MailRun, "06-16-97 (00:05) End of mail run", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    record::SessionRecord record;
    record.kind = static_cast<std::int16_t>(c.kind);
    record::DisconnectKind disconnect = 0;
    TraceText trace;
    parseLogoffLine(text(c.line), record, disconnect, trace);
    EXPECT_EQ(disconnect, c.disconnect);
    EXPECT_EQ(record.endDate, 971606);
    EXPECT_EQ(record.endTime, 5);
    EXPECT_EQ(trace.text(), "Line: " + padded(c.line) + "Line: " + padded(c.line));
  }
}

}  // namespace
}  // namespace harvane::session
