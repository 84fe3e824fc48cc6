#include "session/activity.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/memory_file.h"
#include "testsupport/records.h"
#include "testsupport/fixtures.h"

namespace harvane::session {
namespace {

constexpr auto kCaller = record::SessionKind::Caller;
constexpr auto kIncoming = record::SessionKind::IncomingMail;
constexpr auto kMailRun = record::SessionKind::MailRun;

using Change = std::function<void(record::SessionRecord&)>;
const Change kNone = [](record::SessionRecord&) {};

struct Case {
  record::SessionKind kind;
  std::string text;
  Change change;
};

// A record as the login line left it, with counts already under way so
// that additions and wrap-arounds show.
record::SessionRecord startingRecord(record::SessionKind kind) {
  return testing::sessionRecord({{"kind", static_cast<std::int16_t>(kind)}, {"userName", "LOGIN NAME"},
                                 {"location", "LOGIN CITY"}, {"downloads", 1}, {"downloadBytes", 100},
                                 {"uploads", 2}, {"uploadBytes", 200}, {"messagesLeft", 3}});
}

// The files that the lines name, each where this system looks for the
// path as the host logged it.
platform::MemoryFileSystem files() {
  platform::MemoryFileSystem fs;
  for (const char* logged : {"MAIL\\IN\\NEWS.ZIP", "C:MAIL\\IN\\NEWS.ZIP"}) {
    fs.put(platform::nativePath(logged), std::string(1000, 'z'));
  }
  fs.put(platform::nativePath("MAIL\\IN\\0000FF01.PKT"), std::string(500, 'p'));
  fs.put(platform::nativePath("MAIL\\IN\\0000ff01.pkt"), std::string(500, 'p'));
  fs.put(platform::nativePath("MAIL\\IN\\NOTES.PKTX"), std::string(40, 'p'));
  fs.put("OUT/README", std::string(70, 'r'));
  fs.put("received.", std::string(9, 'r'));
  fs.put("sent.", std::string(5, 's'));
  fs.put("big.bin", std::string(10, 'b'));
  fs.putDirectory("FILES");
  return fs;
}

const std::string k25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";

TEST(ActivityLine, ChangesTheRecordAsEachRuleSays) {
  const Case cases[] = {
      // Security: a number read from column 23.
      {kCaller, "      Caller Security: 20", [](record::SessionRecord& r) { r.security = 20; }},
      {kCaller, "      Caller Security:20", [](record::SessionRecord& r) { r.security = 0; }},
      {kCaller, "      Caller Security: 65537", [](record::SessionRecord& r) { r.security = 1; }},
      {kCaller, "      Caller Security: -5", [](record::SessionRecord& r) { r.security = -5; }},
      {kIncoming, "      Caller Security: 7", [](record::SessionRecord& r) { r.security = 7; }},
      {kCaller, "      KELDOR_NUMCALLS: 1234", [](record::SessionRecord& r) { r.reportedCalls = 1234; }},
      {kCaller, "      KELDOR_NUMCALLS:1234", kNone},
      {kCaller, "      KELDOR_CITY: BODO, NORWAY",
       [](record::SessionRecord& r) { record::storeText(r.location, "BODO, NORWAY"); }},
      {kMailRun, "      KELDOR_CITY: " + k25 + "XYZ", [](record::SessionRecord& r) { record::storeText(r.location, k25); }},
      {kCaller, "      Node CHAT entered at 22:58", [](record::SessionRecord& r) { r.chatUsed = 1; }},
      {kCaller, "      Node CHAT entered", kNone},
      {kCaller, "      Message Left: To SYSOP", [](record::SessionRecord& r) { r.messagesLeft = 4; }},
      {kMailRun, "      Message Left:", [](record::SessionRecord& r) { r.messagesLeft = 4; }},
      {kCaller, "      message left: x", kNone},
      {kCaller, "     Message Left: one column early", kNone},

      // Batch transfers.
      {kCaller, "      Batch Dnld: 3 Bytes: 1.234.567 Avg. CPS: 2.345",
       [](record::SessionRecord& r) { r.downloads = 4; r.downloadBytes = 1234667; }},
      {kCaller, "      Batch Upld: 2 Bytes: 5000 Avg. CPS: 10",
       [](record::SessionRecord& r) { r.uploads = 4; r.uploadBytes = 5200; }},
      {kCaller, "      Batch Upld: 2 Bytes: 5000", kNone},
      {kCaller, "      Batch Upld: 2 Avg. CPS: 10", kNone},
      {kCaller, "      Batch Dnld: 1 Bytes: 1,234 Avg. CPS: 9",
       [](record::SessionRecord& r) { r.downloads = 2; r.downloadBytes = 101; }},
      {kCaller, "      Batch Dnld: x Bytes: y Avg. CPS: z", kNone},
      {kIncoming, "      Batch Dnld: 1 Bytes: 5 Avg. CPS: 9",
       [](record::SessionRecord& r) { r.downloads = 2; r.downloadBytes = 105; }},
      // Wrap-around: 16 bits for files, 32 bits for bytes.
      {kCaller, "      Batch Dnld: 32767 Bytes: 4.294.967.295 Avg. CPS: 1",
       [](record::SessionRecord& r) { r.downloads = -32768; r.downloadBytes = 99; }},
      {kCaller, "      Batch Upld: 65535 Bytes: 0 Avg. CPS: 1", [](record::SessionRecord& r) { r.uploads = 1; }},

      // Mail only: the other system's name and city.
      {kIncoming, "      Connected to FIDO POINT 2:201/330.7",
       [](record::SessionRecord& r) { record::storeText(r.userName, "FIDO POINT 2:201/330.7"); }},
      {kMailRun, "      Connected to " + k25 + "Z", [](record::SessionRecord& r) { record::storeText(r.userName, k25); }},
      {kCaller, "      Connected to FIDO POINT", kNone},
      // The blank behind "to" became a zero byte, and "o" is no ".".
      {kIncoming, "      Connected to", kNone},
      {kIncoming, "      EMSI City: Narvik", [](record::SessionRecord& r) { record::storeText(r.location, "Narvik"); }},
      {kCaller, "      EMSI City: Narvik", kNone},

      // Mail only: files received and sent, with their size on disk.
      {kIncoming, "      MAIL\\IN\\NEWS.ZIP received.",
       [](record::SessionRecord& r) { r.uploads = 3; r.uploadBytes = 1200; }},
      {kMailRun, "      C:MAIL\\IN\\NEWS.ZIP received.",
       [](record::SessionRecord& r) { r.uploads = 3; r.uploadBytes = 1200; }},
      {kMailRun, "      OUT/README sent.", [](record::SessionRecord& r) { r.downloads = 2; r.downloadBytes = 170; }},
      {kMailRun, "      OUT\\README   sent.", kNone},  // the path keeps its blanks
      {kIncoming, "      FILES received.", [](record::SessionRecord& r) { r.uploads = 3; }},  // a directory
      {kIncoming, "      MAIL\\IN\\0000FF01.PKT received.", kNone},
      {kIncoming, "      MAIL\\IN\\0000ff01.pkt received.", kNone},
      {kIncoming, "      MAIL\\IN\\NOTES.PKTX received.",
       [](record::SessionRecord& r) { r.uploads = 3; r.uploadBytes = 240; }},
      {kIncoming, "      MAIL\\IN\\MISSING.ZIP received.", kNone},
      {kCaller, "      MAIL\\IN\\NEWS.ZIP received.", kNone},
      {kIncoming, "      MAIL\\IN\\NEWS.ZIP received", kNone},
      {kIncoming, "      MAIL\\IN\\NEWS.ZIP was received.", kNone},
      {kIncoming, "      MAIL\\IN\\NEWS.ZIP stored.", kNone},
      // The cut falls in front of column 6: the word itself is the path.
      {kIncoming, "      sent.", [](record::SessionRecord& r) { r.downloads = 2; r.downloadBytes = 105; }},
      {kIncoming, "      received.", [](record::SessionRecord& r) { r.uploads = 3; r.uploadBytes = 209; }},
      {kIncoming, "  big.bin sent.", kNone},  // the path starts at column 6: "bin"
      {kIncoming, "    sent.", kNone},         // e is not past column 9

      // Lines that are no rule at all.
      {kCaller, "", kNone},
      {kIncoming, "", kNone},
      {kCaller, "      Some other event", kNone},
      {kIncoming, "      Some other event", kNone},
      {kCaller, std::string(62, '*'), kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.kind)) + ": '" + c.text + "'");
    platform::MemoryFileSystem fs = files();
    record::SessionRecord record = startingRecord(c.kind);
    record::SessionRecord expected = record;
    c.change(expected);
    Line line = makeLine(c.text);
    line[62] = '\0';
    parseActivityLine(line, record, fs);
    EXPECT_EQ(record, expected);
  }
}

// The quick test in front of the rules must let every rule's line through:
// one it turned away would be read as a mail session's file line instead,
// here naming a file that exists, and counted as an upload.
TEST(ActivityLine, EveryRuleTakesItsLineBeforeTheFileLine) {
  for (const ActivityRule& rule : activityRules()) {
    std::string text = std::string(rule.column, ' ') + std::string(rule.text) + " received.";
    SCOPED_TRACE(text);
    ASSERT_LE(text.size(), kTextLength);
    platform::MemoryFileSystem fs;
    fs.put(platform::nativePath(text.substr(6, text.size() - 16)), std::string(10, 'f'));
    record::SessionRecord record = startingRecord(kIncoming);
    Line line = makeLine(text);
    line[62] = '\0';
    parseActivityLine(line, record, fs);
    EXPECT_EQ(record.uploads, 2);
    EXPECT_EQ(record.uploadBytes, 200);
  }
}

TEST(ActivityLine, TrimsTrailingBlanksIntoZeroBytes) {
  platform::MemoryFileSystem fs;
  record::SessionRecord record;
  Line line = makeLine("      Some event  with blanks");
  line[62] = '\0';
  parseActivityLine(line, record, fs);
  EXPECT_EQ(std::string(line.data(), 30), std::string("      Some event  with blanks\0\0", 30));
  for (std::size_t i = 29; i < 63; ++i) EXPECT_EQ(line[i], '\0') << i;
}

TEST(ActivityLine, TextsLeaveWhatALongerTextLeftBehindTheirZero) {
  platform::MemoryFileSystem fs;
  record::SessionRecord record = startingRecord(kIncoming);
  Line line = makeLine("      EMSI City: Oslo");
  line[62] = '\0';
  parseActivityLine(line, record, fs);
  EXPECT_EQ(std::string(record.location.data(), 11), std::string("Oslo\0 CITY\0", 11));
}

}  // namespace
}  // namespace harvane::session
