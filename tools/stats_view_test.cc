// harvane-stats on small callerlog.dat files built with the project's own
// encoder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdlib>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/memory_file.h"
#include "testsupport/capture.h"
#include "testsupport/program.h"
#include "testsupport/csv.h"
#include "testsupport/records.h"
#include "testsupport/stats_file.h"
#include "stats/update.h"
#include "tools/stats_cli.h"
#include "views/stats_view.h"

namespace harvane::tools {
namespace {

using record::SessionRecord;
using record::StatsBlock;

// Builds the caller session that most tests start from and then alter in one or two fields. From
// here the data goes one way: fileOf lays such records into the bytes of a whole statistics file,
// runStats puts those bytes into an in-memory file system and calls statsMain on them, and a test
// compares the exit status and the two output streams with exact text. Only the StatsProgram tests
// at the end start the built programs on files on disk.
record::SessionRecord caller(std::int16_t node, const std::string& name, std::int32_t start) {
  // A date number is year, day and month, two digits each: 262212 is 26, 22, 12, shown as
  // 2026-12-22. A time is in minutes since midnight, so a start of 510 is 08:30 and the end 32
  // minutes later is 542, or 09:02. A start above 1407 would give an end past 23:59, because the
  // end date stays the same.
  return testing::sessionRecord({{"node", node}, {"kind", 1}, {"userName", name}, {"location", "OSLO, NORWAY"},
                                 {"connectRate", 28800}, {"startDate", 262212}, {"startTime", start},
                                 {"endDate", 262212}, {"endTime", start + 32}, {"downloads", 3},
                                 {"downloadBytes", 1234567}, {"messagesLeft", 2}, {"logStart", 64},
                                 {"logEnd", 512}});
}

// A file of lastSlot + 1 slots with the given sessions in their slots.
std::string fileOf(const StatsBlock& block, const std::vector<std::pair<int, SessionRecord>>& sessions) {
  // The size follows from lastSlot in the header, so block and length agree unless a test breaks
  // them afterwards. With lastSlot 3 the file is 364 + 4 * 132 = 892 bytes.
  std::string file = testing::bytesOf(block);
  // The zero fill is what makes a slot count as empty: a slot holds a session as soon as one of
  // its bytes is not zero.
  file.resize(record::slotOffset(block.header.lastSlot) + record::kSlotSize, '\0');
  // Exactly one slot's length is replaced, so an encoded record has to be 132 bytes long, or the
  // slots behind it would shift. A slot number given twice keeps the later session.
  for (const auto& [slot, r] : sessions) file.replace(record::slotOffset(slot), 132, testing::bytesOf(r));
  return file;
}

// The arguments are three numbers of one type in the header's own order, so a swapped pair still
// compiles. The totals and peaks keep their defaults, which the outputs show as zeros without
// dates.
StatsBlock blockWith(std::int32_t newest, std::int32_t oldest, std::int32_t last) {
  StatsBlock b;
  b.header = record::StatsHeader{newest, oldest, last};
  return b;
}

// The order of the members matters: runStats fills them by position.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// Runs statsMain in this process, with a wait of zero so that a held lock fails at once instead of
// slowing the tests. The arguments come without a program name.
Result runStats(const std::vector<std::string>& args, const std::string& file) {
  platform::MemoryFileSystem fs;
  // An empty string stands for a file that does not exist, so this helper cannot present a file of
  // zero length.
  if (!file.empty()) fs.put("callerlog.dat", file);
  testing::Capture out, err;
  int status = statsMain(args, fs, out.file(), err.file(), std::chrono::milliseconds(0));
  return {status, out.text(), err.text()};
}

// The totals of a kind that has no sessions yet, behind its title.
const std::string kUnused =
    "                           -            -\n"
    "  calls                    0            0            0\n"
    "  downloads                0            0            0\n"
    "  download bytes           0            0            0\n"
    "  uploads                  0            0            0\n"
    "  upload bytes             0            0            0\n"
    "  messages                 0            0            0\n";
// The titles are kept apart from the zero lines because both kinds share kUnused.
const std::string kTitles[] = {"Callers                today previous day     best day\n",
                               "Mail                   today previous day     best day\n"};

// Has to stay below kUnused and kTitles: strings like these are constructed in the order of their
// definitions in the file, and this one reads the other two.
const std::string kEmptyTotals = kTitles[0] + kUnused + "\n" + kTitles[1] + kUnused;

// The header names slot 0 as the newest, but that slot is all zeros, so the count is 0 and no
// heading for sessions follows the totals. lastSlot is an index, hence 1001 slots for 1000.
TEST(StatsText, EmptyRing) {
  Result r = runStats({}, fileOf(blockWith(0, 0, 1000), {}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "callerlog.dat: 1001 slots, 0 sessions\n\n" + kEmptyTotals);
  EXPECT_EQ(r.err, "");
}

// The three columns of the totals come from separate parts of the block: today, the previous day
// and the peaks. The test gives them different values, so that a column read from the wrong part
// shows up.
TEST(StatsText, PartlyFilledRingWithTotalsAndBestDays) {
  StatsBlock b = blockWith(2, 0, 1000);
  b.callersToday.stamp = 1797908854;
  // A label holds the day, the month counted from 0 and the year counted from 1900: "22-11-126" is
  // day 22, month 11 + 1 = 12, year 1900 + 126 = 2026.
  record::storeLabel(b.callersToday.dateLabel, "22-11-126");
  b.callersToday.calls = 3;
  b.callersToday.downloads = 9;
  b.callersToday.downloadBytes = 2000000;
  b.callersPreviousDay.stamp = 1797822454;
  record::storeLabel(b.callersPreviousDay.dateLabel, "21-11-126");
  b.callersPreviousDay.calls = 7;
  // The labels of the peaks are written out as the whole field of 12 bytes: nine characters and
  // three zeros. Each peak has its own date, so calls and downloads can have their best day on
  // different dates.
  b.callerPeaks.calls = {7, {'2', '1', '-', '1', '1', '-', '1', '2', '6', 0, 0, 0}};
  b.callerPeaks.downloads = {9, {'2', '2', '-', '1', '1', '-', '1', '2', '6', 0, 0, 0}};
  // The lowest month number: "01-00-100" is 1 January 2000. Mail has no totals for today or the
  // day before, so this also shows that a best day is printed without them.
  b.mailPeaks.uploads = {4, {'0', '1', '-', '0', '0', '-', '1', '0', '0', 0, 0, 0}};
  SessionRecord newest = caller(2, "ELENA RUIZ GARCIA", 525);
  newest.newUser = 1;
  newest.chatUsed = 1;
  newest.uploads = 4;
  newest.uploadBytes = 2097152;
  // This session starts at minute 1439 on the 21st and ends at minute 1 on the 22nd, so its two
  // dates differ. Kind 2 is printed as "incoming".
  SessionRecord mail;
  mail.node = 3;
  mail.kind = 2;
  record::storeText(mail.userName, "FIDO POINT 2:201/330.7");
  mail.startDate = 262112;
  mail.startTime = 1439;
  mail.endDate = 262212;
  // Of the three sessions the mail session in slot 0 is the oldest, so --last 2 drops it from the
  // list. The first line of the output still counts 3, because the limit applies to the listing
  // alone.
  mail.endTime = 1;
  Result r = runStats({"--last", "2"},
                      fileOf(b, {{0, mail}, {1, caller(1, "ANNA LEE", 510)}, {2, newest}}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "callerlog.dat: 1001 slots, 3 sessions\n"
            "\n"
            "Callers                today previous day     best day\n"
            "                  2026-12-22   2026-12-21\n"
            "  calls                    3            7            7  on 2026-12-21\n"
            "  downloads                9            0            9  on 2026-12-22\n"
            "  download bytes     2000000            0            0\n"
            "  uploads                  0            0            0\n"
            "  upload bytes             0            0            0\n"
            "  messages                 0            0            0\n"
            "\n"
            "Mail                   today previous day     best day\n"
            "                           -            -\n"
            "  calls                    0            0            0\n"
            "  downloads                0            0            0\n"
            "  download bytes           0            0            0\n"
            "  uploads                  0            0            4  on 2000-01-01\n"
            "  upload bytes             0            0            0\n"
            "  messages                 0            0            0\n"
            "\n"
            "Last 2 sessions, newest first (flags: N new user, C chat)\n"
            "Node Kind   Start            End              User               Rate Down   Bytes Up   Bytes Msgs NC Location\n"
            "   2 caller 2026-12-22 08:45 2026-12-22 09:17 ELENA RUIZ GARCIA 28800    3 1234567  4 2097152    2 NC OSLO, NORWAY\n"
            "   1 caller 2026-12-22 08:30 2026-12-22 09:02 ANNA LEE          28800    3 1234567  0       0    2 -- OSLO, NORWAY\n");
  // Goes through the output line by line: at is the start of a line and end its line feed, so end
  // - at is the width without the line feed.
  for (std::size_t at = 0, end; at < r.out.size(); at = end + 1) {
    end = r.out.find('\n', at);
    if (r.out.compare(at, 4, "Node") == 0) break;  // the sessions' lines may be wider: one line each
    EXPECT_LE(end - at, 80u) << "a line wider than 80 columns: " << r.out.substr(at, end - at);
  }
  // Oldest first on request; a session whose date is no date of the
  // calendar keeps the host's own text.
  SessionRecord odd = caller(4, "NO DATE", 600);
  // Splits into year 26, day 13 and month 99. As there is no such month, the output falls back to
  // month-day-year, "99-13-26", padded to the ten columns of a full date.
  odd.startDate = 261399;
  Result reversed = runStats({"--last", "3", "--reverse"}, fileOf(b, {{0, mail}, {1, odd}, {2, newest}}));
  EXPECT_EQ(reversed.status, 0) << reversed.err;
  // With the mail session in the list the columns grow: Kind to the 8 characters of "incoming" and
  // User to the 22 of the longest name. The heading has to move with them.
  EXPECT_NE(reversed.out.find("Last 3 sessions, oldest first (flags: N new user, C chat)\n"
                              "Node Kind     Start            End              User                    Rate Down"),
            std::string::npos)
      << reversed.out;
  // Positions in the output stand for the order of the rows. Each is compared with npos first,
  // because npos is the largest value and a missing row could otherwise pass as a late one.
  const std::size_t first = reversed.out.find("   3 incoming 2026-12-21 23:59 2026-12-22 00:01 FIDO POINT");
  const std::size_t second = reversed.out.find("   4 caller   99-13-26 10:00   2026-12-22 10:32 NO DATE");
  const std::size_t third = reversed.out.find("   2 caller   2026-12-22 08:45");
  EXPECT_TRUE(first != std::string::npos && second != std::string::npos && third != std::string::npos &&
              first < second && second < third)
      << reversed.out;
}

// 14 of the name's 25 characters are outside ASCII and take two bytes each in UTF-8, 39 bytes in
// all. Padding counted in bytes would put the columns out of line. With its closing zero the name
// also fills the 26 bytes of its field.
TEST(StatsText, NamesInCodePage437AreAlignedByCharacter) {
  SessionRecord r = caller(1, "", 600);
  // 25 characters, several of them outside ASCII.
  record::storeText(r.userName, "J\x94rg M\x81ller-\x8E\x99\x9A \xE1\x82\x85\x8A\x95\x97\x98\xA4\xA5");
  // A hex escape takes in every hex digit that follows it, so the character after one must not be
  // 0 to 9 or a to f. Here an l, blanks and further escapes follow.
  record::storeText(r.location, "K\x94ln \xB3 \xDB\xB0");
  Result out = runStats({}, fileOf(blockWith(0, 0, 1000), {{0, r}}));
  EXPECT_EQ(out.status, 0);
  // Cuts from the row to the end of the output, so the comparison also proves that nothing follows
  // the last row.
  std::string tail = out.out.substr(out.out.find("   1 caller"));
  EXPECT_EQ(tail,
            "   1 caller 2026-12-22 10:00 2026-12-22 10:32 J\u00F6rg M\u00FCller-\u00C4\u00D6\u00DC "
            "\u00DF\u00E9\u00E0\u00E8\u00F2\u00F9\u00FF\u00F1\u00D1 28800    3 1234567  0     0    2 -- "
            "K\u00F6ln \u2502 \u2588\u2591\n");
  // The heading's User column is as wide as the name, counted in characters.
  EXPECT_NE(out.out.find("\nNode Kind   Start            End              User                       Rate "),
            std::string::npos)
      << out.out;
}

TEST(StatsCsv, WrappedRingNewestFirstWithRfc4180Quoting) {
  // Four slots; newest 1, oldest 2: the order is 1, 0, 3, 2.
  std::vector<std::pair<int, SessionRecord>> sessions;
  // The node is set to the slot number, so each row tells which slot it was read from and a wrong
  // order cannot go unnoticed.
  for (int slot = 0; slot < 4; ++slot) sessions.push_back({slot, caller(static_cast<std::int16_t>(slot), "N" + std::to_string(slot), 600)});
  // Holds both characters that force quoting. The cell is put in quotes and each quote inside is
  // doubled, which gives "SMITH, ""JJ""" in the file.
  sessions[0].second = caller(0, "SMITH, \"JJ\"", 600);
  Result r = runStats({"--csv"}, fileOf(blockWith(1, 2, 3), sessions));
  EXPECT_EQ(r.status, 0);
  const std::string header =
      "slot,node,kind,kindName,userName,location,start,end,startDate,startTime,endDate,endTime,connectRate,"
      "security,downloads,downloadBytes,uploads,uploadBytes,messagesLeft,newUser,chatUsed,reportedCalls,"
      "logStart,logEnd\r\n";
  // Builds the expected row with the slot number twice, as slot and as node. The location is
  // always quoted for its comma, the times get :00 as seconds because the records hold minutes,
  // and the row ends in CR LF.
  auto row = [](int slot, const std::string& name) {
    return std::to_string(slot) + "," + std::to_string(slot) + ",1,caller," + name +
           ",\"OSLO, NORWAY\",2026-12-22T10:00:00,2026-12-22T10:32:00,262212,600,262212,632,28800,0,3,1234567,0,0,2,0,0,0,64,512\r\n";
  };
  EXPECT_EQ(r.out, header + row(1, "N1") + row(0, "\"SMITH, \"\"JJ\"\"\"") + row(3, "N3") + row(2, "N2"));
}

TEST(StatsCsv, RoundTripsNamesWithCommasAndQuotes) {
  SessionRecord r = caller(1, "O'HARA, \"RED\" JR.", 600);
  // The CR and LF are stored as the bytes 13 and 10 and written as the two glyphs that code page
  // 437 has for them. The cell therefore holds no line break, and the output parses into the
  // heading and one row.
  record::storeText(r.location, "\"X\",\r\nY");
  Result out = runStats({"--csv"}, fileOf(blockWith(0, 0, 1000), {{0, r}}));
  auto rows = testing::parseCsv(out.out);
  ASSERT_EQ(rows.size(), 2u);
  // Equal widths show that no comma inside a text has split its cell.
  ASSERT_EQ(rows[1].size(), rows[0].size());
  EXPECT_EQ(rows[1][4], "O'HARA, \"RED\" JR.");
  EXPECT_EQ(rows[1][5], "\"X\",\u266A\u25D9Y") << "control bytes come out as their code page glyphs";
}

// A spreadsheet takes a cell that begins with =, +, -, @, a tab or a CR for
// a formula (a link, a sum, a command): such a text gets a ' in front,
// numbers stay numbers, and --csv-raw writes the texts as they stand.
TEST(StatsCsv, TextsThatASpreadsheetWouldRunAreMadePlainText) {
  // Four names begin with one of the characters concerned. In the last one the = stands further
  // in, so it has to come out unchanged in both modes.
  const std::vector<std::string> names = {"=HYPERLINK(\"http://x\")", "@SUM(1+1)", "+cmd|' /C calc'!A0", "-2+3",
                                          "JOHN =1+1"};
  std::vector<std::pair<int, SessionRecord>> sessions;
  for (std::size_t slot = 0; slot < names.size(); ++slot) {
    SessionRecord r = caller(1, names[slot], 600);
    // A negative number begins with - just as a formula can, so this column shows that the guard
    // looks at texts and not at every cell.
    r.security = -2;
    sessions.push_back({static_cast<int>(slot), r});
  }
  const std::string file = fileOf(blockWith(4, 0, 4), sessions);
  // Both modes read the same bytes, so a difference between the outputs can only come from the
  // option.
  for (const bool raw : {false, true}) {
    SCOPED_TRACE(raw);
    const Result r = runStats({raw ? "--csv-raw" : "--csv"}, file);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = testing::parseCsv(r.out);
    ASSERT_EQ(rows.size(), names.size() + 1);
    // Ties the fixed column numbers used below to their names. A column added in front of them
    // stops the test here instead of comparing the wrong cells.
    ASSERT_EQ(rows[0][4], "userName");
    ASSERT_EQ(rows[0][13], "security");
    for (std::size_t i = 1; i < rows.size(); ++i) {
      // Slot 4 is the newest, so the rows run from slot 4 down to 0. The name is looked up by the
      // slot in the first cell, not by the row's position.
      const std::string& name = names.at(std::stoul(rows[i][0]));
      // The condition groups as (raw or J) before the question mark: raw output and the harmless
      // name are expected as stored, the other names with a ' in front.
      EXPECT_EQ(rows[i][4], raw || name[0] == 'J' ? name : "'" + name);
      EXPECT_EQ(rows[i][13], "-2") << "a number is no formula";
    }
  }
}

TEST(StatsJson, ParsesBackWithEveryField) {
  StatsBlock b = blockWith(0, 0, 1000);
  b.mailToday.stamp = 1797908854;
  record::storeLabel(b.mailToday.dateLabel, "22-11-126");
  b.mailToday.calls = 1;
  // Bytes other than zero stand behind the closing zero. The label must be read only up to the
  // first zero, as "05-02-97", which is 1900 + 97 and month 2 + 1: 1997-03-05.
  b.mailPeaks.calls = {5, {'0', '5', '-', '0', '2', '-', '9', '7', 0, 'x', 'y', 0}};
  SessionRecord r = caller(4, "M\x99LLER", 600);
  r.reportedCalls = 77;
  r.security = -2;
  Result out = runStats({"--json"}, fileOf(b, {{0, r}}));
  EXPECT_EQ(out.status, 0) << out.err;
  auto j = nlohmann::json::parse(out.out);
  EXPECT_EQ(j["header"]["lastSlot"], 1000);
  EXPECT_EQ(j["slots"], 1001);
  EXPECT_EQ(j["sessionCount"], 1);
  EXPECT_EQ(j["mail"]["today"]["calls"], 1);
  EXPECT_EQ(j["mail"]["today"]["date"], "2026-12-22");
  EXPECT_EQ(j["mail"]["today"]["dateLabel"], "22-11-126");
  EXPECT_EQ(j["mail"]["peaks"]["calls"]["value"], 5);
  EXPECT_EQ(j["mail"]["peaks"]["calls"]["dateLabel"], "05-02-97");
  EXPECT_EQ(j["mail"]["peaks"]["calls"]["date"], "1997-03-05");
  EXPECT_TRUE(j["callers"]["today"]["date"].is_null());
  ASSERT_EQ(j["sessions"].size(), 1u);
  const auto& s = j["sessions"][0];
  EXPECT_EQ(s["userName"], "M\u00D6LLER");
  EXPECT_EQ(s["node"], 4);
  EXPECT_EQ(s["kindName"], "caller");
  EXPECT_EQ(s["security"], -2);
  EXPECT_EQ(s["reportedCalls"], 77);
  // In JSON the start keeps the host's form, month-day-year, while the CSV output writes the same
  // moment as 2026-12-22T10:00:00.
  EXPECT_EQ(s["start"], "12-22-26 10:00");
  EXPECT_EQ(s["logEnd"], 512);
  // Asks only that the fields are present; several of them have their values compared above.
  for (const char* field : {"slot", "node", "kind", "downloads", "downloadBytes", "uploads", "uploadBytes",
                            "messagesLeft", "chatUsed", "newUser", "security", "connectRate", "reportedCalls",
                            "userName", "location", "startDate", "startTime", "endDate", "endTime", "logStart",
                            "logEnd"}) {
    EXPECT_TRUE(s.contains(field)) << field;
  }
}

// The byte 0xff cannot occur in UTF-8, and JSON text has to be UTF-8. The file must still be
// opened under its own bytes; only the path in the output gets U+FFFD in place of the bad byte.
TEST(StatsJson, StaysValidForAPathThatIsNotUtf8) {
  platform::MemoryFileSystem fs;
  const std::string path = "caller\xfflog.dat";
  fs.put(path, fileOf(blockWith(0, 0, 1000), {{0, caller(1, "A", 600)}}));
  testing::Capture out, err;
  ASSERT_EQ(statsMain({"--file", path, "--json"}, fs, out.file(), err.file(), std::chrono::milliseconds(0)), 0)
      << err.text();
  ASSERT_TRUE(nlohmann::json::accept(out.text())) << out.text();
  EXPECT_EQ(nlohmann::json::parse(out.text())["file"], "caller\uFFFDlog.dat");
}

// One file carries all the faults, so the test also fixes the order of the messages: length,
// header, totals and peaks, then the slots. Slot 0 is sound and slots 1 and 3 are empty, so none
// of them is mentioned.
TEST(StatsCheck, ReportsEachProblemOnItsOwnLine) {
  StatsBlock b = blockWith(5, 9, 3);
  b.callersToday.stamp = 1797908854;
  record::storeLabel(b.callersToday.dateLabel, "32-11-126");
  // Twelve characters fill the field to its end and leave no room for a closing zero.
  b.mailPeaks.uploads = {4, {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2'}};
  SessionRecord odd = caller(1, "A", 600);
  odd.kind = 7;
  std::string file = fileOf(b, {{0, caller(1, "GOOD", 600)}, {2, odd}});
  // Set in the finished bytes, counted from the start of slot 2.
  file[record::slotOffset(2) + 6] = 1;     // padding
  file[record::slotOffset(2) + 120] = 1;   // reserved
  // The userName field is bytes 36 to 61 of a slot. Filling all 26 leaves it without a closing
  // zero.
  std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(record::slotOffset(2) + 36), 26, 'Z');  // no zero
  // Two bytes more than lastSlot accounts for: 892 + 2 = 894.
  file += "xx";
  Result r = runStats({"--check"}, file);
  // Problems found give status 1 like a failed run, but the list goes to standard output.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "callerlog.dat: the file is 894 bytes, but lastSlot 3 makes it 892\n"
            "callerlog.dat: newestSlot 5 is outside 0 to 3\n"
            "callerlog.dat: oldestSlot 9 is outside 0 to 3\n"
            "callerlog.dat: callersToday: dateLabel \"32-11-126\" is not a date\n"
            "callerlog.dat: mailPeaks.uploads: dateLabel does not end in its field\n"
            "callerlog.dat: slot 2: padding bytes are not zero\n"
            "callerlog.dat: slot 2: reserved bytes are not zero\n"
            "callerlog.dat: slot 2: kind 7 is not 1, 2 or 3\n"
            "callerlog.dat: slot 2: userName does not end in its field\n");

  // For a header of nothing but zeros this one message replaces the separate checks: the length,
  // which would not fit a lastSlot of 0, is not reported as well.
  Result blank = runStats({"--check"}, std::string(record::kNewFileSize, '\0'));
  EXPECT_EQ(blank.status, 1);
  EXPECT_EQ(blank.out, "callerlog.dat: the header block is all zero bytes: the next run creates the file anew\n");

  Result clean = runStats({"--check"}, fileOf(blockWith(0, 0, 1000), {{0, caller(1, "GOOD", 600)}}));
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "callerlog.dat: no problems found\n");
}

// The month in a label counts from 0, so "29-01-124" is 29 February 2024. The leap year rule is
// tried on its century cases: 2000 (year 100) has the day, 1900 (year 00) does not. "31-03-126"
// and "31-10-126" are the 31st of April and of November, and month 12 would be a thirteenth.
TEST(StatsDates, ALabelIsADateOnlyWhenTheCalendarHasTheDay) {
  struct Case {
    const char* label;
    std::optional<std::string> date;
  } cases[] = {
      {"22-11-126", "2026-12-22"},
      {"05-02-97", "1997-03-05"},
      {"29-01-124", "2024-02-29"},
      {"29-01-100", "2000-02-29"},
      // Days that the months do not have: shown as dates, --check let them pass.
      {"30-01-126", std::nullopt},
      {"29-01-125", std::nullopt},
      {"29-01-00", std::nullopt},
      {"31-03-126", std::nullopt},
      {"31-10-126", std::nullopt},
      {"32-11-126", std::nullopt},
      {"00-11-126", std::nullopt},
      {"22-12-126", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts as zeros, so nothing of an earlier case can remain behind a shorter label.
    record::DateLabel label{};
    record::storeLabel(label, c.label);
    EXPECT_EQ(views::calendarDate(label), c.date);
  }
}

// Status 1 stands for a file that cannot be read and 2 for wrong arguments. The usage cases name
// no existing file and still end in 2, so the arguments are judged before a file is opened. The
// 363 zero bytes are one short of the 364 of the header block, and four '*' bytes read as one
// number are 0x2A2A2A2A, which is 707406378.
TEST(StatsErrors, BadFilesAndUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
    int status;
    std::string err;
  } cases[] = {
      {{}, "", 1, "harvane-stats: callerlog.dat: open failed: No such file or directory\n"},
      {{"--file", "other.dat"}, "x", 1, "harvane-stats: other.dat: open failed: No such file or directory\n"},
      {{}, std::string(363, '\0'), 1, "harvane-stats: callerlog.dat: too short for a statistics file (363 bytes)\n"},
      {{}, fileOf(blockWith(0, 0, -1), {}), 1,
       "harvane-stats: callerlog.dat: damaged header (newestSlot 0, oldestSlot 0, lastSlot -1)\n"},
      // A caller log: its separator records read as a header of a ring of
      // 707406379 slots, the newest one far behind the end.
      {{"--csv"}, std::string(6 * 64, '*'), 1,
       "harvane-stats: callerlog.dat: damaged header (newestSlot 707406378, oldestSlot 707406378, lastSlot "
       "707406378): newestSlot 707406378 lies beyond the end of the file\n"},
      {{"--json", "--csv"}, "", 2, "harvane-stats: --json and --csv exclude each other\nTry 'harvane-stats --help'.\n"},
      {{"--last"}, "", 2, "harvane-stats: --last needs a value\nTry 'harvane-stats --help'.\n"},
      {{"--last", "-1"}, "", 2,
       "harvane-stats: --last needs a number of sessions, not '-1'\nTry 'harvane-stats --help'.\n"},
      {{"--check", "--json"}, "", 2, "harvane-stats: --check takes no other output option\nTry 'harvane-stats --help'.\n"},
      {{"-x"}, "", 2, "harvane-stats: unknown argument '-x'\nTry 'harvane-stats --help'.\n"},
  };
  for (const auto& c : cases) {
    Result r = runStats(c.args, c.file);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.err, c.err);
    // Holds for the --csv case too: the header is judged before the CSV heading is written.
    EXPECT_EQ(r.out, "");
  }
}

// What the update refuses, harvane-stats refuses in the same words, and
// what the update takes, harvane-stats shows: over every edge value of the
// two slot numbers, in a file of a new file's length and in one of a header
// alone.
TEST(StatsVerdict, UpdateAndReaderJudgeEveryEdgeHeaderAlike) {
  // Values on both sides of each limit, for newestSlot and lastSlot alike; oldestSlot stays 0.
  // With the two lengths this makes 6 * 6 * 2 = 72 files.
  const std::int32_t edges[] = {-1, 0, 1000, 1001, INT32_MAX, INT32_MIN};
  for (std::size_t size : {record::kNewFileSize, record::kBlockSize}) {
    for (std::int32_t newest : edges) {
      for (std::int32_t last : edges) {
        // Built without fileOf, which would size the file by lastSlot: INT32_MAX would ask for
        // some 283 GB.
        std::string file = testing::bytesOf(blockWith(newest, 0, last));
        file.resize(size, '\0');
        const std::string what = "newest " + std::to_string(newest) + ", last " + std::to_string(last) +
                                 ", size " + std::to_string(size);

        // The update gets its own file system because it may change the file. The reader runs
        // below start from the untouched string.
        platform::MemoryFileSystem fs;
        fs.put("callerlog.dat", file);
        // Stays empty when the update takes the file. Only StatsError counts as a refusal; another
        // exception ends the test as a failure.
        std::string refusal;
        try {
          stats::updateStatsFile(fs, "callerlog.dat", caller(1, "A", 600), 1797908854, std::chrono::milliseconds(0));
        } catch (const stats::StatsError& e) {
          refusal = e.what();
        }
        Result shown = runStats({"--csv"}, file);
        if (refusal.empty()) {
          EXPECT_EQ(shown.status, 0) << what << ": " << shown.err;
        } else {
          // A refusal must leave the file as it was, byte for byte.
          EXPECT_EQ(fs.contents("callerlog.dat"), file) << what;
          const std::string suffix = ", left untouched";
          // Fatal, because the comparison below cuts this ending off the message. The rest has to
          // be exactly what the reader prints after its program name.
          ASSERT_EQ(refusal.substr(refusal.size() - suffix.size()), suffix) << what;
          EXPECT_EQ(shown.status, 1) << what;
          EXPECT_EQ(shown.err, "harvane-stats: " + refusal.substr(0, refusal.size() - suffix.size()) + "\n") << what;
          Result checked = runStats({"--check"}, file);
          EXPECT_EQ(checked.status, 1) << what;
          // Searching backwards from position 0 can match only at the start, so this tests for a
          // prefix.
          EXPECT_EQ(checked.out.rfind("callerlog.dat: damaged header (", 0), 0u) << what << ": " << checked.out;
        }
      }
    }
  }
}

TEST(StatsErrors, WaitsForAnUpdateAndGivesUp) {
  platform::MemoryFileSystem fs;
  fs.put("callerlog.dat", fileOf(blockWith(0, 0, 1000), {}));
  // The lock lasts as long as this object, so it has to be kept in a variable while statsMain
  // runs.
  auto updating = fs.openExclusive("callerlog.dat", std::chrono::milliseconds(0));
  testing::Capture out, err;
  EXPECT_EQ(statsMain({}, fs, out.file(), err.file(), std::chrono::milliseconds(0)), 1);
  EXPECT_EQ(err.text(), "harvane-stats: callerlog.dat: lock failed: still in use by another run\n");
  // Gives up the exclusive lock; with it still held, the shared lock on the next line could not be
  // had.
  updating.reset();
  auto reading = fs.openSharedLocked("callerlog.dat", std::chrono::milliseconds(0));
  EXPECT_THROW(fs.openExclusive("callerlog.dat", std::chrono::milliseconds(0)), platform::IoError)
      << "a reader keeps updates out";
}

// The in-memory tests never touch real file access, so this one runs the built program in a
// directory of its own and compares the file's bytes before and after.
TEST(StatsProgram, RunsOnARealFileAndNeverWritesIt) {
  testing::TempDir dir;
  std::string file = fileOf(blockWith(0, 0, 1000), {{0, caller(1, "ANNA LEE", 510)}});
  dir.write("callerlog.dat", file);
  auto r = testing::runProgram(HARVANE_STATS_BINARY, dir.path(), {}, {{"--last", "1"}, "", false});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("   1 caller 2026-12-22 08:30 2026-12-22 09:02 ANNA LEE 28800 "), std::string::npos) << r.out;
  EXPECT_EQ(testing::readWholeFile(dir / "callerlog.dat"), file);
  auto version = testing::runProgram(HARVANE_STATS_BINARY, dir.path(), {}, {{"--version"}, "", false});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("harvane-stats ", 0), 0u);
  auto help = testing::runProgram(HARVANE_STATS_BINARY, dir.path(), {}, {{"--help"}, "", false});
  EXPECT_EQ(help.out.rfind("Usage: harvane-stats [--file PATH]", 0), 0u);
}

#ifndef _WIN32
// A FIFO given as the file is refused at once instead of waited on for a
// writer, directly and as the --check target.
TEST(StatsProgram, RefusesAFifo) {
  testing::TempDir dir;
  // Fatal, since without the FIFO the runs below would fail with a different message.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  // Gives the path once as a separate argument and once joined by =, so both spellings are
  // covered.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--file", "fifo"},
                                               std::vector<std::string>{"--check", "--file=fifo"}}) {
    testing::RunOptions options;
    options.args = args;
    // No process ever opens the FIFO for writing, so an open that waits for a writer would hang
    // here rather than fail.
    auto r = testing::runProgram(HARVANE_STATS_BINARY, dir.path(), {}, options);
    EXPECT_EQ(r.status, 1) << args.back();
    EXPECT_EQ(r.err, "harvane-stats: fifo: open failed: not a regular file\n");
    EXPECT_EQ(r.out, "");
  }
}

// A reader that stops early (| head) is no fault: nothing on standard
// error, and the end that the system's own tools have, by SIGPIPE (the
// shell's 128 + 13). The output is far larger than a pipe holds, so the
// write after the reader has gone must fail.
TEST(StatsProgram, IsSilentWhenTheReaderStopsEarly) {
  testing::TempDir dir;
  // The history has 5000 sessions so that its JSON outgrows the pipe.
  const std::string make = std::string(HARVANE_LOGGEN_BINARY) + " --history 5000 > " + (dir / "h.dat");
  ASSERT_EQ(std::system(make.c_str()), 0);
  // A pipeline's status is that of its last command, here head. The braces let the shell store the
  // program's own status in a file before it is lost, and standard error goes to a second file.
  const std::string run = "cd " + dir.path() + " && { " + HARVANE_STATS_BINARY +
                          " --history h.dat --json 2>err; echo $? >status; } | head -c 1 >/dev/null";
  ASSERT_EQ(std::system(run.c_str()), 0);
  EXPECT_EQ(testing::readWholeFile(dir / "err"), "");
  // 141 is 128 + 13. A program that caught the failed write and exited by itself would leave
  // another number here.
  EXPECT_EQ(testing::readWholeFile(dir / "status"), "141\n");
}
#endif

}  // namespace
}  // namespace harvane::tools
