// The bulletins and the page as a caller and a sysop see them: the shipped
// templates rendered from a small board, byte for byte, and what [show]
// leaves out, how each encoding treats the file's text, and how a broken
// template is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>

#include "platform/memory_file.h"
#include "stats/update.h"
#include "testsupport/clock.h"
#include "testsupport/records.h"
#include "query/calendar.h"
#include "views/display_model.h"
#include "views/template_render.h"

namespace harvane::views {

using query::CivilDate;
using query::DisplayWindow;
using query::civilFromDays;
using query::displayWindowStart;
using query::floorDiv;
using query::floorMod;
using query::historyWindow;
using query::kEntriesPastTheWindow;
using query::ringWindow;

namespace {

using testing::sessionRecord;

constexpr std::time_t kNow = 1797908854;  // Tue Dec 22 03:07:34 2026 UTC
constexpr std::int64_t kDec22 = 1797897600;  // 00:00 that day

struct Call {
  std::int64_t at;  // seconds after midnight of Dec 22 (negative: days before)
  std::int64_t kind;
  std::string_view name;
  std::string_view place;
  std::int64_t security, uploads, downloads, messages;
  std::int64_t connectRate = 0, newUser = 0;
};

// A small board of three days: callers, one of them twice in a row, a
// name in code page 437 ("JÖRG MÜLLER"), the sysop, and a mail session.
const Call kCalls[] = {
    {-2 * 86400 + 10 * 3600, 1, "ANNA LEE", "OSLO, NORWAY", 30, 1, 2, 1, 14400},
    {-2 * 86400 + 21 * 3600, 1, "J\x99RG M\x9ALLER", "K\x99LN", 20, 0, 5, 3, 2400, 1},
    {-86400 + 9 * 3600, 1, "SYSOP", "HOME", 110, 9, 9, 9},
    {-86400 + 20 * 3600, 2, "HUB 1:2/3", "HUBTOWN", 0, 0, 0, 0},
    {1 * 3600, 1, "ANNA LEE", "OSLO, NORWAY", 30, 0, 1, 0, 28800},
    {1 * 3600 + 1800, 1, "ANNA LEE", "OSLO, NORWAY", 30, 2, 0, 4, 28800},
    {2 * 3600, 1, "ELENA RUIZ GARCIA", "SEVILLA", 20, 4, 0, 0, 33600, 1},
    {2 * 3600 + 2400, 1, "ANNA LEE", "OSLO, NORWAY", 30, 0, 3, 2, 28800},
    {3 * 3600, 1, "SYSOP", "HOME", 110, 0, 0, 1},
};

record::SessionRecord recordOf(const Call& c) {
  const std::int64_t t = kDec22 + c.at;
  const CivilDate d = civilFromDays(floorDiv(t, 86400));
  const std::int64_t minute = floorMod(t, 86400) / 60;
  return sessionRecord({{"node", 1 + (c.at / 60) % 3},
                        {"kind", c.kind},
                        {"userName", c.name},
                        {"location", c.place},
                        {"security", c.security},
                        {"uploads", c.uploads},
                        {"uploadBytes", c.uploads * 1000},
                        {"downloads", c.downloads},
                        {"downloadBytes", c.downloads * 2000},
                        {"messagesLeft", c.messages},
                        {"connectRate", c.connectRate},
                        {"newUser", c.newUser},
                        {"startDate", (d.year % 100) * 10000 + d.day * 100 + d.month},
                        {"startTime", minute},
                        {"endDate", (d.year % 100) * 10000 + d.day * 100 + d.month},
                        {"endTime", minute + 20}});
}

// callerlog.dat and the history of the calls, as runs at their times leave them.
class Board {
 public:
  explicit Board(const std::vector<Call>& calls) {
    testing::setTimeZone("UTC0");
    const stats::HistoryTarget history{"history.dat", [](std::uint32_t) { return 0; }};
    for (const Call& c : calls) {
      stats::updateStatsFile(fs, "callerlog.dat", recordOf(c), static_cast<std::time_t>(kDec22 + c.at + 1200),
                             std::chrono::milliseconds(0), &history);
    }
    file = stats::loadStatsFile(fs, "callerlog.dat", std::chrono::milliseconds(0));
    auto h = fs.openShared("history.dat");
    window = historyWindow(*h, displayWindowStart(floorDiv(kNow, 86400)), floorDiv(kNow, 86400));
  }
  DisplayJson model(const ShowSettings& show = {}) const {
    return displayModel(file, window, kNow, 0, show, show.formats);
  }

  platform::MemoryFileSystem fs;
  stats::StatsFile file;
  DisplayWindow window;
};

const std::vector<Call> kBoard(std::begin(kCalls), std::end(kCalls));

std::vector<std::string> names(const DisplayJson& list) {
  std::vector<std::string> out;
  for (const auto& line : list) out.push_back(line["userName"].get<std::string>());
  return out;
}

// The templates that Harvane ships: the screens, and the page.
const std::vector<std::string> kShipped = {"last-callers.ans", "today.ans",     "best-days.ans",
                                           "top-month.ans",    "top-uploaders.ans", "top-downloaders.ans",
                                           "hours.ans",        "page.html"};
Encoding shippedEncoding(const std::string& file) { return file.ends_with(".html") ? Encoding::Html : Encoding::Cp437; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// An ANSI escape sequence, which takes no column of a screen.
const std::regex kEscape("\x1b\\[[0-9;]*[A-Za-z]");

TEST(ShippedTemplates, RenderTheBoardByteForByteAsStored) {
  const Board board(kBoard);
  ShowSettings show;
  show.hideNames = {"Sysop"};
  show.collapseRepeats = true;
  show.formats.date = "%d %b %y";
  show.boardName = "Fjordheim";
  const DisplayJson model = board.model(show);
  // HARVANE_UPDATE_EXPECTED=1 writes what they render now, to be looked at before committing.
  const bool update = std::getenv("HARVANE_UPDATE_EXPECTED") != nullptr;
  for (const std::string& file : kShipped) {
    SCOPED_TRACE(file);
    const std::string text = readFile(std::string(HARVANE_TEMPLATES_DIR) + "/" + file);
    ASSERT_FALSE(text.empty());
    const std::string out = renderTemplate(model, text, file, shippedEncoding(file));
    const std::string expectedPath = std::string(HARVANE_TESTDATA_DIR) + "/" + file;
    if (update) std::ofstream(expectedPath, std::ios::binary) << out;
    EXPECT_EQ(out, readFile(expectedPath));
    if (shippedEncoding(file) != Encoding::Cp437) continue;
    // A screen: CR LF line ends, and no line wider than 80 columns once its
    // escape sequences are taken out.
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
      ASSERT_GT(end, start);
      EXPECT_EQ(out[end - 1], '\r') << "line at byte " << start;
      const std::string line = std::regex_replace(out.substr(start, end - 1 - start), kEscape, "");
      EXPECT_LE(line.size(), 80u) << line;
    }
    EXPECT_EQ(start, out.size()) << "the last line has no line end";
  }
}

// A name fills the 25 characters of its record field; every screen that
// lists callers, and the page, shows it whole. A collapsed line keeps its
// count beside the first 20 of them.
TEST(ShippedTemplates, NamesShowUpToTheWidthOfTheirField) {
  const std::string margarethe = "MARGARETHE VON HOHENSTEIN", bartholomew = "BARTHOLOMEW J FITZWILLIAM";
  ASSERT_EQ(margarethe.size(), 25u);
  ASSERT_EQ(bartholomew.size(), 25u);
  const Board board({{3600, 1, margarethe, "BERLIN", 20, 2, 3, 1, 33600},
                     {5400, 1, margarethe, "BERLIN", 20, 1, 1, 1, 33600},
                     {7200, 1, bartholomew, "YORK", 20, 1, 4, 2, 14400}});
  struct Case {
    std::string file;
    bool collapse;
    std::vector<std::string> shown;
  } cases[] = {
      {"last-callers.ans", false, {margarethe + " ", bartholomew + " "}},
      {"last-callers.ans", true, {"MARGARETHE VON HOHEN   x2 ", bartholomew + " "}},
      {"top-month.ans", false, {margarethe + " ", bartholomew + " "}},
      {"top-uploaders.ans", false, {margarethe + " ", bartholomew + " "}},
      {"top-downloaders.ans", false, {margarethe + " ", bartholomew + " "}},
      {"page.html", true, {margarethe + " (2 calls)", bartholomew + "<"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ShowSettings show;
    show.collapseRepeats = c.collapse;
    const std::string text = readFile(std::string(HARVANE_TEMPLATES_DIR) + "/" + c.file);
    const std::string out =
        std::regex_replace(renderTemplate(board.model(show), text, c.file, shippedEncoding(c.file)), kEscape, "");
    for (const std::string& name : c.shown) EXPECT_NE(out.find(name), std::string::npos) << name << "\n" << out;
  }
}

TEST(ShippedTemplates, ThePageOfABoardWithoutCallersHasNoEmptyTable) {
  // A board whose first session was a mail run, or a Monday before its
  // first caller: tidy refuses a table body without a row.
  const Board board({{-86400 + 20 * 3600, 2, "HUB 1:2/3", "HUBTOWN", 0, 0, 0, 0}});
  const std::string page = renderTemplate(board.model(), builtInPageTemplate(), "page", Encoding::Html);
  static const std::regex kEmptyBody("<tbody>\\s*</tbody>");
  EXPECT_FALSE(std::regex_search(page, kEmptyBody)) << page;
  EXPECT_NE(page.find("No callers yet"), std::string::npos);
}

TEST(ShippedTemplates, CarriedPageIsTheShippedOne) {
  EXPECT_EQ(std::string(builtInPageTemplate()), readFile(std::string(HARVANE_TEMPLATES_DIR) + "/page.html"));
}

TEST(Show, HiddenUsersLeaveEveryListAndSum) {
  const Board board(kBoard);
  struct Case {
    std::vector<std::string> names;
    std::optional<std::int32_t> security;
    std::vector<std::string> lastCallers;
    std::int64_t callsToday;
    std::int64_t monthCallers;
  } cases[] = {
      {{}, std::nullopt, {"SYSOP", "ANNA LEE", "ELENA RUIZ GARCIA", "ANNA LEE", "ANNA LEE", "SYSOP", "JÖRG MÜLLER", "ANNA LEE"}, 5, 4},
      // Names are UTF-8 in harvane.toml and match whatever their case.
      {{"sysop", "jörg müller"}, std::nullopt, {"ANNA LEE", "ELENA RUIZ GARCIA", "ANNA LEE", "ANNA LEE", "ANNA LEE"}, 4, 2},
      {{"JÖRG MÜLLER"}, std::nullopt, {"SYSOP", "ANNA LEE", "ELENA RUIZ GARCIA", "ANNA LEE", "ANNA LEE", "SYSOP", "ANNA LEE"}, 5, 3},
      // At or above the level is hidden; below it is shown.
      {{}, 110, {"ANNA LEE", "ELENA RUIZ GARCIA", "ANNA LEE", "ANNA LEE", "JÖRG MÜLLER", "ANNA LEE"}, 4, 3},
      {{}, 111, {"SYSOP", "ANNA LEE", "ELENA RUIZ GARCIA", "ANNA LEE", "ANNA LEE", "SYSOP", "JÖRG MÜLLER", "ANNA LEE"}, 5, 4},
      {{}, 30, {"ELENA RUIZ GARCIA", "JÖRG MÜLLER"}, 1, 2},
  };
  for (const auto& c : cases) {
    ShowSettings show;
    show.hideNames = c.names;
    show.hideSecurity = c.security;
    const DisplayJson model = board.model(show);
    SCOPED_TRACE(model["lastCallers"].dump());
    EXPECT_EQ(names(model["lastCallers"]), c.lastCallers);
    EXPECT_EQ(model["callers"]["today"]["calls"], c.callsToday);
    EXPECT_EQ(model["month"]["callers"].size(), static_cast<std::size_t>(c.monthCallers));
    std::int64_t byHour = 0, byDay = 0;
    for (const auto& h : model["hours"]) byHour += h["callers"]["sessions"].get<std::int64_t>();
    for (const auto& d : model["days"]) byDay += d["callers"]["sessions"].get<std::int64_t>();
    EXPECT_EQ(byHour, static_cast<std::int64_t>(c.lastCallers.size()));
    EXPECT_EQ(byDay, static_cast<std::int64_t>(c.lastCallers.size()));
  }
}

// A name of hide-names hides its caller whatever the case of its Latin and
// Greek letters, the file's name read as code page 437; nothing else does.
TEST(Show, ANameIsHiddenWhateverTheCaseOfItsLetters) {
  struct Case {
    std::vector<std::string> hide;
    std::string_view userName;  // as the file holds it, in code page 437
    bool hidden;
  };
  const Case cases[] = {
      {{"Sysop"}, "SYSOP", true},
      {{"Sysop"}, "sysop", true},
      {{"sysop"}, "SySoP", true},
      {{"Sysop"}, "SYSOPS", false},
      {{"Sysop"}, "YSOP", false},
      {{"Sysop"}, " SYSOP", false},
      {{"Sysop", "Anna Lee"}, "ANNA LEE", true},
      {{"Anna Lee", "Sysop"}, "ANNA", false},
      {{"@home"}, "@HOME", true},
      {{"1337"}, "1337", true},
      {{"zed"}, "Zed", true},
      // Letters beyond ASCII, first and later.
      {{"Émile Zola"}, "\x90MILE ZOLA", true},
      {{"émile zola"}, "\x90mile Zola", true},
      {{"Émile"}, "EMILE", false},
      {{"ÆGIR"}, "\x91gir", true},
      {{"ωmega"}, "\xEAMEGA", true},
      {{"Jürgen"}, "J\x9ARGEN", true},
      {{"Jurgen"}, "J\x81rgen", false},
      {{}, "SYSOP", false},
  };
  for (const Case& c : cases) {
    ShowSettings show;
    show.hideNames = c.hide;
    const record::SessionRecord r = testing::sessionRecord({{"userName", c.userName}, {"kind", 1}});
    EXPECT_EQ(hiddenSession(r, show), c.hidden) << c.userName;
  }
}

// Without a history the ring tells when a session started, not when the
// run that counted it ran. A hidden session from 23:50 to 00:10 was
// counted in the day it ended: it leaves that day's totals, and the day
// before keeps its own.
TEST(Show, HiddenSessionAcrossMidnightLeavesTheDayThatCountedIt) {
  testing::setTimeZone("UTC0");
  platform::MemoryFileSystem fs;
  auto session = [](std::int64_t start, std::int64_t minutes, std::string_view name, std::int64_t uploads,
                    std::int64_t messages) {
    auto date = [](std::int64_t t) {
      const CivilDate d = civilFromDays(floorDiv(t, 86400));
      return (d.year % 100) * 10000 + d.day * 100 + d.month;
    };
    const std::int64_t end = start + minutes * 60;
    return testing::sessionRecord({{"node", 1}, {"kind", 1}, {"userName", name}, {"logStart", start % 100000},
                                   {"uploads", uploads}, {"messagesLeft", messages}, {"startDate", date(start)},
                                   {"startTime", floorMod(start, 86400) / 60}, {"endDate", date(end)},
                                   {"endTime", floorMod(end, 86400) / 60}});
  };
  const struct {
    std::int64_t start;
    std::string_view name;
    std::int64_t uploads, messages;
  } calls[] = {
      {kDec22 - 12 * 3600, "ANNA LEE", 1, 1},
      {kDec22 - 600, "SYSOP", 3, 2},
      {kDec22 + 3600, "BO BERG", 4, 0},
  };
  for (const auto& c : calls) {
    stats::updateStatsFile(fs, "callerlog.dat", session(c.start, 20, c.name, c.uploads, c.messages),
                           static_cast<std::time_t>(c.start + 20 * 60), std::chrono::milliseconds(0));
  }
  const stats::StatsFile file = stats::loadStatsFile(fs, "callerlog.dat", std::chrono::milliseconds(0));
  ShowSettings show;
  show.hideNames = {"SYSOP"};
  const DisplayJson model =
      displayModel(file, ringWindow(file, displayWindowStart(floorDiv(kNow, 86400))), kNow, 0, show, show.formats);
  const DisplayJson& today = model["callers"]["today"];
  const DisplayJson& previous = model["callers"]["previousDay"];
  EXPECT_EQ(today["calls"], 1) << today.dump();
  EXPECT_EQ(today["uploads"], 4);
  EXPECT_EQ(today["messagesLeft"], 0);
  EXPECT_EQ(previous["calls"], 1) << previous.dump();
  EXPECT_EQ(previous["uploads"], 1);
  EXPECT_EQ(previous["messagesLeft"], 1);
}

TEST(Show, RepeatsCollapseIntoOneLineOnlyWhenConsecutive) {
  const Board board(kBoard);
  ShowSettings show;
  show.hideNames = {"SYSOP"};
  show.collapseRepeats = true;
  const DisplayJson model = board.model(show);
  EXPECT_EQ(names(model["lastCallers"]), (std::vector<std::string>{"ANNA LEE", "ELENA RUIZ GARCIA", "ANNA LEE",
                                                                   "JÖRG MÜLLER", "ANNA LEE"}));
  const DisplayJson& repeated = model["lastCallers"][2];
  EXPECT_EQ(repeated["count"], 2);
  EXPECT_EQ(repeated["repeated"], true);
  EXPECT_EQ(repeated["shownTime"], "01:30");  // the newest of the two
  EXPECT_EQ(repeated["shownFirstTime"], "01:00");
  EXPECT_EQ(model["lastCallers"][0]["count"], 1);
  // A limit counts lines, and a line takes in all of its repeats.
  show.last = 3;
  EXPECT_EQ(board.model(show)["lastCallers"].size(), 3u);
  EXPECT_EQ(board.model(show)["lastCallers"][2]["count"], 2);
}

// An output's own patterns are written into the one model of the run: the
// model is then as one made with them, every date and time of it, with
// repeats collapsed and days without sessions alike.
TEST(Show, PatternsWrittenIntoAModelGiveTheModelMadeWithThem) {
  const Board board(kBoard);
  ShowSettings show;
  show.collapseRepeats = true;
  const Formats own{"%d.%m.%y %a", "%I:%M %p"};
  ShownModel shown = shownModel(board.file, board.window, kNow, 0, show, show.formats, {}, true);
  applyFormats(shown, own);
  EXPECT_EQ(shown.json, displayModel(board.file, board.window, kNow, 0, show, own));
  applyFormats(shown, show.formats);
  EXPECT_EQ(shown.json, board.model(show));
}

TEST(Encodings, NamesStayCp437InScreensAndAreDecodedElsewhere) {
  const Board board(kBoard);
  const DisplayJson model = board.model();
  const char* tmpl = "{{#lastCallers}}{{userName}}|{{/lastCallers}}";
  const std::string cp437 = renderTemplate(model, tmpl, "t", Encoding::Cp437);
  EXPECT_NE(cp437.find("J\x99RG M\x9ALLER|"), std::string::npos) << cp437;
  const std::string utf8 = renderTemplate(model, tmpl, "t", Encoding::Utf8);
  EXPECT_NE(utf8.find("JÖRG MÜLLER|"), std::string::npos) << utf8;
  // The template's own bytes are kept in every encoding: a CP437 box stays CP437.
  EXPECT_EQ(renderTemplate(model, "\xC9\xCD\xBB{{sessionCount}}\r\n", "t", Encoding::Cp437), "\xC9\xCD\xBB" "9\r\n");
}

TEST(Encodings, APathThatIsNotUtf8IsWrittenInTheOutputsEncoding) {
  const Board board(kBoard);
  stats::StatsFile file = board.file;
  file.path = "caller\xFFlog.dat";  // paths are the system's bytes
  const DisplayJson model = displayModel(file, board.window, kNow, 0, {}, {});
  const struct {
    Encoding encoding;
    const char* out;
  } cases[] = {
      {Encoding::Cp437, "caller?log.dat"},
      {Encoding::Utf8, "caller\uFFFDlog.dat"},
      {Encoding::Html, "caller\uFFFDlog.dat"},
  };
  for (const auto& c : cases) EXPECT_EQ(renderTemplate(model, "{{file}}", "t", c.encoding), c.out);
}

TEST(Encodings, TextFromTheFileCannotMakeMarkupOrEscapeSequences) {
  std::vector<Call> calls = kBoard;
  calls.push_back({3 * 3600 + 60, 1, "<script>&\"'\x1b[2J", "A&B <b>", 10, 0, 0, 0});
  const Board board(calls);
  const DisplayJson model = board.model();
  const std::string html = renderTemplate(model, builtInPageTemplate(), "page", Encoding::Html);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;&amp;&quot;&apos;\xE2\x86\x90[2J"), std::string::npos);  // ESC is shown as ←
  EXPECT_NE(html.find("A&amp;B &lt;b&gt;"), std::string::npos);
  // Triple braces, which Mustache leaves unescaped, escape just the same.
  EXPECT_EQ(renderTemplate(model, "{{#lastCallers}}{{{userName}}}/{{{location}}}{{/lastCallers}}", "t", Encoding::Html)
                .find('<'),
            std::string::npos);
  const std::string screen = renderTemplate(model, "{{#lastCallers}}{{userName}}/{{/lastCallers}}", "t",
                                            Encoding::Cp437);
  EXPECT_EQ(screen.find('\x1b'), std::string::npos);
  EXPECT_NE(screen.find("<script>&\"'?[2J/"), std::string::npos) << screen;
}

// `text` with every `from` in it made `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A caller's name is only ever text, whatever it holds: Mustache's tags of
// every kind, control characters, code page 437, the longest name a record
// holds (cut by the screens' columns). Each shipped template, and one that
// names a name in every way a template can, renders the hostile board as it
// renders a board whose callers have plain names of the same lengths, with
// each plain name in place of the hostile one as the output's encoding shows
// it. The callers make 1, 2, 3, ... sessions, so no list's order depends on
// their names.
TEST(Templates, NamesAreOnlyText) {
  struct Name {
    std::string stored, cp437, utf8, html;
  };
  const std::string longest = "{{#sessions}}{{/sessions}";  // 25 bytes
  const Name hostile[] = {
      {"{{>userName}}", "{{>userName}}", "{{>userName}}", "{{&gt;userName}}"},
      {"{{#lastCallers}}", "{{#lastCallers}}", "{{#lastCallers}}", "{{#lastCallers}}"},
      {"{{/sessions}}", "{{/sessions}}", "{{/sessions}}", "{{/sessions}}"},
      {"{{=<% %>=}}", "{{=<% %>=}}", "{{=<% %>=}}", "{{=&lt;% %&gt;=}}"},
      {"{{{location}}}", "{{{location}}}", "{{{location}}}", "{{{location}}}"},
      {"\x1b[2J\x07\x7F BELL", "?[2J?? BELL", "\u2190[2J\u2022\u2302 BELL", "\u2190[2J\u2022\u2302 BELL"},
      {"J\x99RG \xC9\xCD\xBB", "J\x99RG \xC9\xCD\xBB", "J\u00d6RG \u2554\u2550\u2557", "J\u00d6RG \u2554\u2550\u2557"},
      {"<a href='x'>&\"", "<a href='x'>&\"", "<a href='x'>&\"", "&lt;a href=&apos;x&apos;&gt;&amp;&quot;"},
      {longest, longest, longest, longest},
  };
  std::vector<std::string> plain;
  std::vector<Call> hostileCalls, plainCalls;
  for (std::size_t i = 0; i < std::size(hostile); ++i) plain.push_back(std::string(hostile[i].stored.size(), 'A' + i));
  for (std::size_t i = 0; i < std::size(hostile); ++i) {
    for (std::size_t n = 0; n <= i; ++n) {
      const std::int64_t at = -86400 + static_cast<std::int64_t>(i * 10 + n) * 1800;
      hostileCalls.push_back({at, 1, hostile[i].stored, "TOWN", 20, 1, 1, 1});
      plainCalls.push_back({at, 1, plain[i], "TOWN", 20, 1, 1, 1});
    }
  }
  const DisplayJson hostileModel = Board(hostileCalls).model();
  const DisplayJson plainModel = Board(plainCalls).model();
  ASSERT_EQ(hostileModel["lastCallers"][0]["userName"], longest);

  struct Case {
    std::string name, text;
    Encoding encoding;
  };
  std::vector<Case> cases;
  for (const std::string& file : kShipped) {
    cases.push_back({file, readFile(std::string(HARVANE_TEMPLATES_DIR) + "/" + file), shippedEncoding(file)});
  }
  const std::string everyWay =
      "{{#lastCallers}}[{{userName}}|{{{userName}}}|{{& userName}}|{{#userName}}{{.}}{{/userName}}|"
      "{{#left.30}}{{userName}}{{/left.30}}|{{#right.30}}{{{userName}}}{{/right.30}}]\n{{/lastCallers}}"
      "{{#month.callers}}{{userName}}\n{{/month.callers}}";
  for (const Encoding encoding : {Encoding::Cp437, Encoding::Utf8, Encoding::Html}) {
    cases.push_back({"every-way", everyWay, encoding});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(static_cast<int>(c.encoding)));
    std::string shown = renderTemplate(hostileModel, c.text, c.name, c.encoding);
    for (std::size_t i = 0; i < std::size(hostile); ++i) {
      const Name& h = hostile[i];
      const std::string& as = c.encoding == Encoding::Cp437 ? h.cp437 : c.encoding == Encoding::Utf8 ? h.utf8 : h.html;
      shown = replaced(shown, as, plain[i]);
    }
    // The longest name as the screens' columns of 22 and 20 cut it.
    for (const std::size_t width : {22, 20}) shown = replaced(shown, longest.substr(0, width), plain.back().substr(0, width));
    EXPECT_EQ(shown, renderTemplate(plainModel, c.text, c.name, c.encoding));
  }
  // A template that would render a name as a template is refused (the
  // caller named {{>userName}} made kainjow's renderer recur until the stack
  // ran out).
  try {
    renderTemplate(hostileModel, "{{#sessions}}{{#isCaller}}{{>userName}}{{/isCaller}}{{/sessions}}", "t",
                   Encoding::Utf8);
    ADD_FAILURE() << "a partial was rendered";
  } catch (const TemplateError& e) {
    EXPECT_STREQ(e.what(), "t:1: Partial \"userName\": templates have no partials");
  }
}

// Sections nested `depth` deep around `inner`.
std::string nested(const std::string& name, int depth, const std::string& inner) {
  std::string out = inner;
  for (int i = 0; i < depth; ++i) out = "{{#" + name + "}}" + out + "{{/" + name + "}}";
  return out;
}

TEST(Templates, AnErrorNamesTheTemplateAndItsLine) {
  const Board board(kBoard);
  struct Case {
    std::string text;
    const char* message;
    Encoding encoding = Encoding::Cp437;
  } cases[] = {
      // A partial would be looked up in the data: a caller's name rendered
      // as a template. Refused wherever it stands, rendered or not.
      {"{{#lastCallers}}\r\n{{>userName}}\r\n{{/lastCallers}}\r\n",
       "bulletin.ans:2: Partial \"userName\": templates have no partials"},
      {"{{=<% %>=}}\n<%^sessionCount%>\n<%> nothing %>\n<%/sessionCount%>\n",
       "bulletin.ans:3: Partial \"nothing\": templates have no partials"},
      // The parser keeps each section's text: nested ones would cost the
      // square of the template's size (20,000 deep: 2.4 GB).
      {"{{#a}}\n" + nested("a", 20000, ""), "bulletin.ans:2: sections nested more than 16 deep"},
      {nested("week", 16, "{{^x}}\n{{/x}}"), "bulletin.ans:1: sections nested more than 16 deep"},
      // Each turn of a section looks its names up anew, at a cost of their length.
      {"{{#hours}}\n{{" + std::string(129, 'a') + "}}{{/hours}}", "bulletin.ans:2: a name longer than 128 bytes"},
      {"\n{{^" + std::string(129, 'a') + "}}{{/" + std::string(129, 'a') + "}}", "bulletin.ans:2: a name longer than 128 bytes"},
      // As deep after a change of delimiters, counted as the parser reads them.
      {"{{=| |=}}\n|#a||#a||#a||#a||#a||#a||#a||#a|\n|#c||#c||#c||#c||#c||#c||#c||#c||#c|",
       "bulletin.ans:3: sections nested more than 16 deep"},
      {"one\r\ntwo\r\n{{#lastCallers}}\r\nno end\r\n", "bulletin.ans:3: Unclosed section \"lastCallers\""},
      {"one\n\n\n{{/week}}\n", "bulletin.ans:4: Unopened section \"week\""},
      {"{{sessionCount}}\n{{sessionCount\n", "bulletin.ans:2: Unclosed tag"},
      // A screen of code page 437 bytes named as UTF-8 or HTML would make
      // an output that is neither.
      {"{{sessionCount}}\n\xC9\xCD\xBB\n", "bulletin.ans:2: not UTF-8", Encoding::Utf8},
      {"<p>\n\n<p>caf\xE9</p>\n", "bulletin.ans:3: not UTF-8", Encoding::Html},
  };
  for (const auto& c : cases) {
    try {
      renderTemplate(board.model(), c.text, "bulletin.ans", c.encoding);
      ADD_FAILURE() << "no error for " << c.text.substr(0, 100);
    } catch (const TemplateError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // Sections nested as deep as allowed are a template like any other.
  EXPECT_EQ(renderTemplate(board.model(), nested("callers", 16, "{{sessionCount}}"), "t", Encoding::Utf8), "9");
}

// What a rendering may cost is bounded: a template whose nested lists would
// take for ever, or make gigabytes, is refused with what it passed, and one
// as deep as the shipped ones, of a board as full as [show] allows, is not.
TEST(Templates, ARenderingBeyondItsBudgetIsRefused) {
  const Board board(kBoard);
  const DisplayJson model = board.model();
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {nested("hours", 10, "x"), "template too costly: t takes more than 1000000 steps"},
      {nested("days", 5, "{{#left.80}}{{generated.iso}}{{/left.80}}"),
       "template too costly: t makes more than 16 MiB of text"},
      {nested("hours", 3, std::string(2000, 'x')), "template too costly: t makes more than 16 MiB of text"},
      {nested("hours", 2, "{{#right.4}}" + std::string(40000, '-') + "{{/right.4}}"),
       "template too costly: t makes more than 16 MiB of text"},
  };
  for (const auto& c : cases) {
    for (const Encoding encoding : {Encoding::Cp437, Encoding::Html}) {
      try {
        renderTemplate(model, c.text, "t", encoding);
        ADD_FAILURE() << "no error for " << c.text.substr(0, 100);
      } catch (const TemplateTooCostly& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
  }
}

// A line stands for one caller's sessions on one node, in a row: its
// figures are theirs summed, and its span runs from the first's start to
// the last's end. Two nodes' calls of one caller at the same moment are
// two calls, not one.
TEST(Show, ACollapsedLineSumsItsSessionsAndKeepsNodesApart) {
  // The node is 1 + the minute modulo 3: 10:00, 10:03 and 10:06 on node 1, 10:01 on node 2.
  const Board board({{10 * 3600, 1, "PER OLAV NILSEN", "BERGEN", 20, 1, 0, 1, 9600, 1},
                     {10 * 3600 + 60, 1, "PER OLAV NILSEN", "BERGEN", 20, 0, 4, 0},
                     {10 * 3600 + 180, 1, "PER OLAV NILSEN", "BERGEN", 20, 2, 9, 0, 28800},
                     {10 * 3600 + 360, 1, "PER OLAV NILSEN", "BERGEN", 20, 0, 1, 5, 33600}});
  ShowSettings show;
  show.collapseRepeats = true;
  const DisplayJson lines = board.model(show)["lastCallers"];
  ASSERT_EQ(lines.size(), 3u) << lines.dump();
  struct Want {
    std::int64_t node, count, uploads, downloads, downloadBytes, messages, connectRate;
    bool isNew;
    const char *first, *last, *end;
  } want[] = {
      {1, 2, 2, 10, 20000, 5, 33600, false, "10:03", "10:06", "10:26"},
      {2, 1, 0, 4, 8000, 0, 0, false, "10:01", "10:01", "10:21"},
      {1, 1, 1, 0, 0, 1, 9600, true, "10:00", "10:00", "10:20"},
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].dump());
    const Want& w = want[i];
    EXPECT_EQ(lines[i]["node"], w.node);
    EXPECT_EQ(lines[i]["count"], w.count);
    EXPECT_EQ(lines[i]["repeated"], w.count > 1);
    EXPECT_EQ(lines[i]["uploads"], w.uploads);
    EXPECT_EQ(lines[i]["downloads"], w.downloads);
    EXPECT_EQ(lines[i]["downloadBytes"], w.downloadBytes);
    EXPECT_EQ(lines[i]["messagesLeft"], w.messages);
    EXPECT_EQ(lines[i]["connectRate"], w.connectRate);  // the newest session's
    EXPECT_EQ(lines[i]["isNewUser"], w.isNew);
    EXPECT_EQ(lines[i]["shownFirstTime"], w.first);
    EXPECT_EQ(lines[i]["shownTime"], w.last);
    EXPECT_EQ(lines[i]["shownEndTime"], w.end);
  }
  // A new user's first call makes the line of that caller's calls new.
  const Board first({{10 * 3600, 1, "PER OLAV NILSEN", "BERGEN", 20, 0, 0, 0, 9600, 1},
                     {10 * 3600 + 180, 1, "PER OLAV NILSEN", "BERGEN", 20, 0, 0, 0, 9600, 0}});
  const DisplayJson line = first.model(show)["lastCallers"];
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0]["isNewUser"], true);
}

TEST(Model, FiguresReadAsPeopleReadThem) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},           {999, "999 B"},         {1000, "1.0 KB"},        {1549, "1.5 KB"},
      {99949, "99.9 KB"},   {99950, "100 KB"},      {999499, "999 KB"},      {999500, "1.0 MB"},
      {17636892, "17.6 MB"}, {2147483647, "2.1 GB"}, {-17636892, "-17.6 MB"}, {std::numeric_limits<std::int64_t>::min(), "-9223 PB"},
  };
  for (const auto& c : cases) EXPECT_EQ(shownBytes(c.bytes), c.text) << c.bytes;
  // Beside every raw count of bytes, at any depth, and a count in a sentence.
  const Board board({{3600, 1, "ANNA LEE", "OSLO", 20, 3, 1, 0, 28800}});
  const DisplayJson model = board.model();
  EXPECT_EQ(model["callers"]["today"]["uploadBytes"], 3000);
  EXPECT_EQ(model["callers"]["today"]["shownUploadBytes"], "3.0 KB");
  EXPECT_EQ(Board(kBoard).model()["callers"]["peaks"]["downloadBytes"]["shownValue"], "18.0 KB");
  EXPECT_EQ(model["lastCallers"][0]["shownUploadBytes"], "3.0 KB");
  EXPECT_EQ(model["month"]["uploaders"][0]["shownUploadBytes"], "3.0 KB");
  EXPECT_EQ(model["hours"][1]["shownCalls"], "1 call");
  EXPECT_EQ(model["hours"][2]["shownCalls"], "0 calls");
  EXPECT_EQ(model["charts"]["shownHourMost"], "1 call");
  EXPECT_EQ(model["charts"]["shownDayMail"], "0 mail sessions");
  EXPECT_EQ(model["shownSessionCount"], "1 session");
  EXPECT_EQ(model["boardName"], nullptr);
  ShowSettings show;
  show.boardName = "The Fjord";
  EXPECT_EQ(board.model(show)["boardName"], "The Fjord");
}

TEST(Model, ConnectRatesCountCallersOfTheLast30Days) {
  std::vector<Call> calls = {{-40 * 86400, 1, "OLD", "X", 20, 0, 0, 0, 1200},  // before the window
                             {-86400 + 20 * 3600, 2, "HUB", "X", 0, 0, 0, 0, 33600}};  // mail
  for (int i = 0; i < 3; ++i) calls.push_back({i * 600, 1, "A", "X", 20, 0, 0, 0, 28800});
  calls.push_back({2 * 3600, 1, "B", "X", 20, 0, 0, 0, 2400});
  calls.push_back({3 * 3600, 1, "C", "X", 20, 0, 0, 0, 0});
  const DisplayJson model = Board(calls).model();
  const DisplayJson& rates = model["connectRates"];
  ASSERT_EQ(rates.size(), 3u) << rates.dump();
  const std::vector<std::string> shown = {rates[0]["shownRate"], rates[1]["shownRate"], rates[2]["shownRate"]};
  EXPECT_EQ(shown, (std::vector<std::string>{"none", "2400", "28800"}));
  EXPECT_EQ(rates[2]["calls"], 3);
  EXPECT_EQ(rates[2]["percent"], 60);
  EXPECT_EQ(rates[2]["height"], 100);
  EXPECT_EQ(rates[0]["shownCalls"], "1 call");
  EXPECT_EQ(model["charts"]["commonRate"], "28800");
  EXPECT_EQ(model["charts"]["rateCalls"], 5);
  // The ten most common rates, of however many there are.
  std::vector<Call> many;
  for (int i = 0; i < 12; ++i) {
    for (int n = 0; n <= i; ++n) many.push_back({i * 1200 + n * 60, 1, "A", "X", 20, 0, 0, 0, 300 * (i + 1)});
  }
  const DisplayJson most = Board(many).model()["connectRates"];
  ASSERT_EQ(most.size(), 10u);
  EXPECT_EQ(most[0]["rate"], 900);
  EXPECT_EQ(most[9]["rate"], 3600);
}

TEST(ShippedTemplates, AFullBoardIsWithinTheBudget) {
  // More callers than the top lists and the last sessions can hold, each
  // with a long name and place.
  std::vector<std::string> names;
  for (int i = 0; i < 1100; ++i) names.push_back("CALLER " + std::to_string(1000 + i));
  std::vector<Call> calls;
  for (int i = 0; i < 1100; ++i) {
    calls.push_back({-6 * 86400 + i * 400, 1, names[static_cast<std::size_t>(i)], "A TOWN WITH A LONG NAME",
                     20, i % 3 + 1, i % 5 + 1, i % 4 + 1});
  }
  const Board board(calls);
  ShowSettings show;
  show.last = 1000;
  show.top = 1000;
  const DisplayJson model = board.model(show);
  struct Case {
    const char* file;
    std::size_t lines;  // of callers, at least
  } cases[] = {{"last-callers.ans", 1000}, {"today.ans", 0},           {"best-days.ans", 0},
               {"top-month.ans", 1000},    {"top-uploaders.ans", 1000}, {"top-downloaders.ans", 1000},
               {"hours.ans", 0},           {"page.html", 2000}};
  ASSERT_EQ(std::size(cases), kShipped.size());
  for (const auto& c : cases) {
    const std::string text = readFile(std::string(HARVANE_TEMPLATES_DIR) + "/" + c.file);
    const std::string out = renderTemplate(model, text, c.file, shippedEncoding(c.file));
    std::size_t lines = 0;
    for (auto at = out.find("CALLER "); at != std::string::npos; at = out.find("CALLER ", at + 1)) ++lines;
    EXPECT_GE(lines, c.lines) << c.file;
  }
}

TEST(Templates, ColumnsArePaddedAndCutToTheirWidth) {
  const Board board(kBoard);
  const DisplayJson model = board.model();
  EXPECT_EQ(renderTemplate(model, "[{{#left.6}}{{generated.shownTime}}{{/left.6}}]", "t", Encoding::Utf8), "[03:07 ]");
  EXPECT_EQ(renderTemplate(model, "[{{#right.4}}{{sessionCount}}{{/right.4}}]", "t", Encoding::Utf8), "[   9]");
  EXPECT_EQ(renderTemplate(model, "[{{#left.3}}{{generated.shownDate}}{{/left.3}}]", "t", Encoding::Utf8), "[202]");
  // A centred title is centred on the text it makes, whatever its length.
  EXPECT_EQ(renderTemplate(model, "[{{#centre.9}}{{generated.shownTime}}{{/centre.9}}]", "t", Encoding::Utf8),
            "[  03:07  ]");
  EXPECT_EQ(renderTemplate(model, "[{{#centre.8}}At {{generated.shownTime}}{{/centre.8}}]", "t", Encoding::Utf8),
            "[At 03:07]");
  EXPECT_EQ(renderTemplate(model, "[{{#centre.14}}{{generated.shownDate}}{{/centre.14}}]", "t", Encoding::Utf8),
            "[  2026-12-22  ]");
  EXPECT_EQ(renderTemplate(model, "[{{#centre.3}}{{generated.shownDate}}{{/centre.3}}]", "t", Encoding::Utf8), "[202]");
  // Characters, not bytes: Ö is one column in UTF-8, one byte in code page 437.
  const char* tmpl = "{{#lastCallers}}[{{#left.3}}{{userName}}{{/left.3}}]{{/lastCallers}}";
  EXPECT_NE(renderTemplate(model, tmpl, "t", Encoding::Utf8).find("[JÖR]"), std::string::npos);
  EXPECT_NE(renderTemplate(model, tmpl, "t", Encoding::Cp437).find("[J\x99R]"), std::string::npos);
  // In HTML an escaped character is one column, and never cut in half.
  std::vector<Call> calls = kBoard;
  calls.push_back({3 * 3600 + 60, 1, "<A&B>", "X", 10, 0, 0, 0});
  const DisplayJson hostile = Board(calls).model();
  struct Case {
    const char* tmpl;
    const char* shown;
  } cases[] = {
      {"{{#lastCallers}}[{{#left.2}}{{userName}}{{/left.2}}]{{/lastCallers}}", "[&lt;A]"},
      {"{{#lastCallers}}[{{#left.3}}{{userName}}{{/left.3}}]{{/lastCallers}}", "[&lt;A&amp;]"},
      {"{{#lastCallers}}[{{#left.7}}{{userName}}{{/left.7}}]{{/lastCallers}}", "[&lt;A&amp;B&gt;  ]"},
      {"{{#lastCallers}}[{{#right.6}}{{userName}}{{/right.6}}]{{/lastCallers}}", "[ &lt;A&amp;B&gt;]"},
  };
  for (const auto& c : cases) {
    const std::string html = renderTemplate(hostile, c.tmpl, "t", Encoding::Html);
    EXPECT_EQ(html.rfind(c.shown, 0), 0u) << c.tmpl << "\n" << html;
  }
}

// The widths are 1 to 80 as their names are written, and nothing else: a
// width of another spelling names nothing, and its section is not shown;
// a width is a section, never a value; inside {{#left}} a width is one.
TEST(Templates, ColumnWidthsAreOnlyThoseOfOneToEighty) {
  const Board board(kBoard);
  const DisplayJson model = board.model();
  struct Case {
    const char* tmpl;
    std::string shown;
  } cases[] = {
      {"[{{#left.0}}ab{{/left.0}}]", "[]"},
      {"[{{#left.05}}ab{{/left.05}}]", "[]"},
      {"[{{#left.81}}ab{{/left.81}}]", "[]"},
      {"[{{#left.x}}ab{{/left.x}}]", "[]"},
      {"[{{#left.80}}ab{{/left.80}}]", "[ab" + std::string(78, ' ') + "]"},
      {"[{{#right.1}}ab{{/right.1}}]", "[a]"},
      {"[{{#left}}{{#5}}ab{{/5}}{{/left}}]", "[ab   ]"},
      {"[{{^left.81}}none{{/left.81}}]", "[none]"},
      {"[{{^left.5}}none{{/left.5}}]", "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(renderTemplate(model, c.tmpl, "t", Encoding::Utf8), c.shown) << c.tmpl;
  EXPECT_THROW(renderTemplate(model, "{{left.5}}", "t", Encoding::Utf8), TemplateError);
}

// A name is found wherever the tags stand and however they are written:
// a template that hides its names behind other delimiters shows the same.
TEST(Templates, EveryTemplateFindsWhatItNames) {
  const Board board(kBoard);
  const DisplayJson model = board.model();
  const char* const templates[] = {
      "{{sessionCount}}",
      // A name of the top level, reached from inside a list.
      "{{#lastCallers}}{{userName}}:{{source}};{{/lastCallers}}",
      "{{#right.4}}{{callers.today.calls}}{{/right.4}}|{{{generated.shownTime}}}|{{& source}}",
      // Other delimiters: nothing can be told from the tags.
      "{{=<% %>=}}<%#month.callers%><%userName%>=<%calls%> <%/month.callers%><%slots%>",
      "{{! a comment names nothing }}{{^lastCallers}}none{{/lastCallers}}{{#days}}{{#isToday}}{{period}}{{/isToday}}{{/days}}",
      // Mustache takes any white space around a name, tabs and line ends too.
      "[{{\tsessionCount}}|{{\r\n  slots\r\n}}|{{&\tsource}}]",
      "{{\t=<% %>=}}<%sessionCount%>",
  };
  for (const char* tmpl : templates) {
    // The delimiters set to what they were: the tags read the same.
    const std::string whole = renderTemplate(model, std::string("{{=<% %>=}}<%={{ }}=%>") + tmpl, "t", Encoding::Utf8);
    EXPECT_NE(whole.find_first_not_of(" |;:="), std::string::npos) << tmpl << " rendered nothing";
    EXPECT_EQ(renderTemplate(model, tmpl, "t", Encoding::Utf8), whole) << tmpl;
  }
  EXPECT_EQ(renderTemplate(model, templates[1], "t", Encoding::Utf8).substr(0, 14), "SYSOP:history;");
}

TEST(Templates, NumbersAreWrittenAsTheModelHasThem) {
  DisplayJson model = DisplayJson::object();
  model["values"] = DisplayJson::array({0, -1, 42, std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::max(),
                                        std::numeric_limits<std::uint64_t>::max(), 2.5, -0.125});
  std::string expected;
  for (const auto& v : model["values"]) expected += v.dump() + ";";
  for (const Encoding encoding : {Encoding::Cp437, Encoding::Utf8, Encoding::Html}) {
    EXPECT_EQ(renderTemplate(model, "{{#values}}{{.}};{{/values}}", "t", encoding), expected);
  }
  EXPECT_EQ(expected, "0;-1;42;-9223372036854775808;9223372036854775807;18446744073709551615;2.5;-0.125;");
}

// A model may be made without what costs much and no template looks up;
// a template that looks it up, however its tag is written, has it made, and
// a rendering that would reach it in a model without it is refused.
TEST(Templates, WhatAModelLeavesOutIsWhatNoTagLooksUp) {
  struct Case {
    const char* tmpl;
    bool looksUp;
  };
  const Case cases[] = {
      {"{{#sessions}}{{userName}};{{/sessions}}", true},
      {"{{^sessions}}none{{/sessions}}", true},
      {"{{ sessions.0.userName }}", true},
      {"{{{sessions}}}|{{&\tsessions}}", true},
      {"{{#days}}{{#sessions}}x{{/sessions}}{{/days}}", true},
      {"{{=<% %>=}}<%#sessions%><%node%><%/sessions%>", true},
      // Neither a tag nor a name that begins with it.
      {"{{#hours}}{{callers.sessions}};{{/hours}}", false},
      {"sessions {{! sessions }}", false},
      {"{{=<% %>=}}{{#sessions}}{{/sessions}}", false},
      {"{{sessionCount}}{{sessionsOf}}", false},
  };
  const Board board(kBoard);
  const ShowSettings show;
  const ModelNames none;
  const ModelNames all(std::begin(kMadeWhenNamed), std::end(kMadeWhenNamed));
  const DisplayJson whole = board.model(show);
  EXPECT_EQ(shownModel(board.file, board.window, kNow, 0, show, show.formats, {}, false, &all).json, whole);
  DisplayJson without = whole;
  for (std::string_view key : kMadeWhenNamed) {
    ASSERT_TRUE(without.contains(key)) << key;
    without.erase(std::string(key));
  }
  const DisplayJson partial = shownModel(board.file, board.window, kNow, 0, show, show.formats, {}, false, &none).json;
  EXPECT_EQ(partial, without);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpl);
    EXPECT_EQ(looksUp(c.tmpl, "sessions"), c.looksUp);
    const std::string full = renderTemplate(whole, c.tmpl, "t", Encoding::Utf8);
    if (c.looksUp) {
      EXPECT_THROW(renderTemplate(partial, c.tmpl, "t", Encoding::Utf8), std::logic_error);
    } else {
      EXPECT_EQ(renderTemplate(partial, c.tmpl, "t", Encoding::Utf8), full);
    }
  }
  EXPECT_TRUE(looksUp("{{#hourGraph.bars}}|{{/hourGraph.bars}}", "hourGraph"));
  EXPECT_FALSE(looksUp("{{#hours}}{{/hours}}", "hourGraph"));
}

TEST(Model, DaysHoursAndTopListsCountTheWindow) {
  const Board board(kBoard);
  const DisplayJson model = board.model();
  ASSERT_EQ(model["days"].size(), 30u);
  ASSERT_EQ(model["hours"].size(), 24u);
  EXPECT_EQ(model["source"], "history");
  const DisplayJson& today = model["days"][29];
  EXPECT_EQ(today["period"], "2026-12-22");
  EXPECT_EQ(today["isToday"], true);
  EXPECT_EQ(today["callers"]["sessions"], 5);
  EXPECT_EQ(model["days"][28]["mail"]["sessions"], 1);
  // Sessions are placed by when they started, not by when they were
  // recorded 20 minutes later: the call at 02:40 is of the hour from 02:00.
  EXPECT_EQ(model["hours"][1]["callers"]["sessions"], 2);
  EXPECT_EQ(model["hours"][1]["height"], 100);
  EXPECT_EQ(model["hours"][2]["callers"]["sessions"], 2);
  EXPECT_EQ(model["hours"][2]["height"], 100);
  EXPECT_EQ(model["hours"][2]["y"], 0);
  EXPECT_EQ(model["hours"][3]["callers"]["sessions"], 1);
  EXPECT_EQ(model["hours"][3]["height"], 50);
  EXPECT_EQ(model["hours"][21]["callers"]["sessions"], 1);
  EXPECT_EQ(model["charts"]["hourMost"], 2);
  EXPECT_EQ(model["charts"]["busiestHour"], "01");
  // Monday 21 December starts the week: the Sunday's callers are in the month only.
  EXPECT_EQ(model["week"]["from"], "2026-12-21");
  EXPECT_EQ(names(model["week"]["callers"]), (std::vector<std::string>{"ANNA LEE", "SYSOP", "ELENA RUIZ GARCIA"}));
  EXPECT_EQ(names(model["month"]["callers"]),
            (std::vector<std::string>{"ANNA LEE", "SYSOP", "ELENA RUIZ GARCIA", "JÖRG MÜLLER"}));
  EXPECT_EQ(model["month"]["callers"][0]["calls"], 4);
  EXPECT_EQ(names(model["month"]["uploaders"]), (std::vector<std::string>{"SYSOP", "ELENA RUIZ GARCIA", "ANNA LEE"}));
  EXPECT_EQ(names(model["month"]["posters"]), (std::vector<std::string>{"SYSOP", "ANNA LEE", "JÖRG MÜLLER"}));
  // Without a history the ring gives the same days, by the sessions' starts.
  const DisplayJson ring = displayModel(board.file, ringWindow(board.file, displayWindowStart(floorDiv(kNow, 86400))),
                                        kNow, 0, {}, {});
  EXPECT_EQ(ring["source"], "ring");
  EXPECT_EQ(ring["days"][29]["callers"]["sessions"], 5);
  EXPECT_EQ(ring["month"]["callers"], model["month"]["callers"]);
}

TEST(Model, ASessionDatedAfterTodayIsInNoneOfTheLists) {
  // A node whose clock runs ahead, or a date the host got wrong, puts a
  // session in a later month: it is not of the last 30 days, nor of this
  // week or month.
  std::vector<Call> calls = kBoard;
  calls.push_back({12 * 86400 + 3600, 1, "TIME TRAVELLER", "LATER", 30, 50, 50, 50});
  const Board board(calls);
  const DisplayWindow ring = ringWindow(board.file, displayWindowStart(floorDiv(kNow, 86400)));
  for (const DisplayWindow* window : {&board.window, &ring}) {
    SCOPED_TRACE(window->fromHistory ? "history" : "ring");
    const DisplayJson model = displayModel(board.file, *window, kNow, 0, {}, {});
    std::int64_t byHour = 0;
    for (const auto& h : model["hours"]) byHour += h["callers"]["sessions"].get<std::int64_t>();
    EXPECT_EQ(byHour, 8);
    EXPECT_EQ(model["charts"]["hourCalls"], 8);
    for (const char* period : {"week", "month"}) {
      for (const char* list : {"callers", "uploaders", "downloaders", "posters"}) {
        const std::vector<std::string> shown = names(model[period][list]);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "TIME TRAVELLER"), 0) << period << " " << list;
      }
    }
  }
}

// Entries stand in the order recorded, but each carries the clock of the
// node that recorded it. One session of a node whose clock was 40 days
// behind hides nothing of the window; a session dated after today is not
// kept (a history of them all is not held in memory); only a long stretch
// of entries, all older than the window, ends the walk back.
TEST(Model, NoSingleDateEndsTheHistorysWindow) {
  const Call old{-40 * 86400, 1, "OLD CLOCK", "NOWHERE", 30, 1, 1, 1};
  const Call later{12 * 86400, 1, "TIME TRAVELLER", "LATER", 30, 1, 1, 1};
  const Board base(kBoard);
  const DisplayJson want = base.model();
  std::vector<Call> oneOld = kBoard, ahead = kBoard;
  oneOld.insert(oneOld.begin() + 5, old);
  for (std::int64_t i = 0; i < 3; ++i) {
    Call c = later;
    c.at += i * 60;  // each its own session
    ahead.insert(ahead.begin() + 5, c);
  }
  for (const auto& [what, calls] : {std::pair{"one old-dated session among today's", oneOld},
                                    std::pair{"sessions dated after today", ahead}}) {
    SCOPED_TRACE(what);
    const Board board(calls);
    EXPECT_EQ(board.window.sessions.size(), base.window.sessions.size());
    const DisplayJson model = board.model();
    for (const char* key : {"days", "hours", "week", "month"}) EXPECT_EQ(model[key], want[key]) << key;
  }
  // Behind a stretch of old-dated entries the window ends: the first
  // session of the board is kept behind one entry fewer than the stretch.
  for (const std::uint64_t stretch : {kEntriesPastTheWindow - 1, kEntriesPastTheWindow}) {
    std::vector<Call> calls = kBoard;
    for (std::uint64_t i = 0; i < stretch; ++i) {
      Call c = old;
      c.at += static_cast<std::int64_t>(i) * 60;  // each its own session
      calls.insert(calls.begin() + 1, c);
    }
    const Board board(calls);
    EXPECT_EQ(board.window.sessions.size(), base.window.sessions.size() - (stretch == kEntriesPastTheWindow ? 1 : 0))
        << stretch;
  }
}

TEST(Model, DatesAndTimesAreWrittenAsTheSysopSets) {
  struct Case {
    const char* pattern;
    std::int64_t local;
    const char* text;
  } cases[] = {
      {"%Y-%m-%d", kDec22, "2026-12-22"},
      {"%a %d %b %Y", kDec22, "Tue 22 Dec 2026"},
      {"%A, %B %d", kDec22 + 86400 * 5, "Sunday, December 27"},
      {"%H:%M:%S", kDec22 + 3 * 3600 + 7 * 60 + 34, "03:07:34"},
      {"%j %U", kDec22, "356 51"},
      {"", kDec22, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(formatLocal(c.pattern, c.local), c.text) << c.pattern;
}

}  // namespace
}  // namespace harvane::views
