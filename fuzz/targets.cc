/*
 * Turns the fuzzer's bytes into the input of one path through the program, runs it, and calls
 * std::abort when a result breaks a rule, so that a wrong answer stops the fuzzer as a crash
 * would. Bytes at the front choose options where a target has them, and what follows becomes the
 * file or template under test. Files live in a MemoryFileSystem made for the call, and clocks are
 * constants or come from the input, so that a saved input replays alike. Only costly or shared
 * things outlive a call: the output sink, the ring images, and the display model with its kainjow
 * copy.
 */
#include "fuzz/targets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <kainjow/mustache.hpp>
#include <nlohmann/json.hpp>

#include "driver/run.h"
#include "record/history_entry.h"
#include "platform/memory_file.h"
#include "stats/history.h"
#include "stats/update.h"
#include "testsupport/capture.h"
#include "testsupport/csv.h"
#include "tools/stats_cli.h"
#include "views/cp437.h"
#include "views/display_model.h"
#include "views/template_render.h"
#include "testsupport/records.h"
#include "testsupport/board.h"
#include "testsupport/clock.h"

namespace harvane::fuzz {
namespace {

// Opened at the first call and kept for the life of the process, so that a long fuzzing session
// does not open a handle for each input.
std::FILE* sink() {
#ifdef _WIN32
  static std::FILE* devnull = std::fopen("NUL", "w");
#else
  static std::FILE* devnull = std::fopen("/dev/null", "w");
#endif
  return devnull;
}

}  // namespace

void runCallerLog(const std::uint8_t* data, std::size_t size) {
  // Local times would otherwise depend on the machine, and a saved input could take another path
  // there.
  testing::setTimeZone("UTC0");
  platform::MemoryFileSystem fs;
  fs.put(testing::kBoardFile, testing::boardFile("LOG"));
  // The board's base name "LOG" followed by node "1" gives the name under which the run looks for
  // its caller log.
  fs.put("LOG1", std::string(reinterpret_cast<const char*>(data), size));
  fs.put("IN/A.ZIP", std::string(100, 'a'));
  fs.putDirectory("IN");
  int status = driver::run(driver::Environment{testing::kBoardFile, "1"}, 1797908854, fs, sink(), sink(),
                           driver::Settings{"callerlog.dat", std::chrono::milliseconds(0)});
  // Whatever the log holds, the run may end only with one of these statuses.
  if (status != 0 && status != 1 && status != 3) std::abort();
  std::string stats = fs.contents("callerlog.dat");
  // No callerlog.dat was put in, so a run that succeeds has to create one, at exactly a new file's
  // length.
  if (status == 0 && stats.size() != record::kNewFileSize) std::abort();
  // A run that fails must not leave a partly made statistics file behind.
  if (status != 0 && !stats.empty()) std::abort();
}

void runStatsUpdate(const std::uint8_t* data, std::size_t size) {
  testing::setTimeZone("UTC0");
  // Bytes 0 to 7 are read without further checks below; exactly 8 bytes give an empty existing
  // file.
  if (size < 8) return;
  record::SessionRecord record;
  record.kind = static_cast<std::int16_t>(data[0] % 4);
  // Low byte first. Counts from 0x8000 up turn negative, so bytes FF FF enter -1 download.
  record.downloads = static_cast<std::int16_t>(data[1] | (data[2] << 8));
  record.downloadBytes = static_cast<std::int32_t>(data[3]) * 1000;
  std::uint32_t offset;
  // Copied rather than read through a cast pointer, as data + 4 need not be aligned for a 32-bit
  // value.
  std::memcpy(&offset, data + 4, 4);
  // Any clock from 1970 to 2106, plus a few outside it.
  std::int64_t now = static_cast<std::int64_t>(offset) - (offset % 7 == 0 ? 100000 : 0);
  std::string file(reinterpret_cast<const char*>(data + 8), size - 8);

  platform::MemoryFileSystem fs;
  fs.put("callerlog.dat", file);
  bool failed = false;
  // Only StatsError counts as a refusal. Any other exception leaves this function and ends the
  // process, which is how the fuzzer reports it.
  try {
    stats::updateStatsFile(fs, "callerlog.dat", record, static_cast<std::time_t>(now),
                           std::chrono::milliseconds(0));
  } catch (const stats::StatsError&) {
    failed = true;
  }
  std::string after = fs.contents("callerlog.dat");
  // A refused file is left as it was; an accepted one keeps its length or
  // grows by at most the slot written, or to a new file's length.
  if (failed && after != file) std::abort();
  // Less than one block, an empty file included, is either refused or replaced by a complete new
  // file; no length in between is accepted.
  if (!failed && file.size() < record::kBlockSize && after.size() != record::kNewFileSize) std::abort();
  if (!failed && file.size() >= record::kBlockSize &&
      (after.size() < file.size() ||
       after.size() > std::max(file.size() + record::kSlotSize, record::kNewFileSize))) {
    std::abort();
  }
}

// Enters one session with a history target, then reads the original history on its own with
// readHistoryEnd to work out whether the append should have been refused, and holds the result
// against that.
void runHistoryAppend(const std::uint8_t* data, std::size_t size) {
  testing::setTimeZone("UTC0");
  if (size < 4) return;
  const std::string history(reinterpret_cast<const char*>(data + 4), size - 4);
  // The same n gives the same record, which lets the ring's newest session be presented a second
  // time. For example, n = 5 gives node 2, kind 3 and logStart 320.
  auto sessionOf = [](int n) {
    record::SessionRecord s;
    s.node = static_cast<std::int16_t>(1 + n % 4);
    s.kind = static_cast<std::int16_t>(1 + n % 3);
    s.logStart = static_cast<std::uint32_t>(n) * 64;
    return s;
  };
  // callerlog.dat with none, 3 or 1001 sessions (a full ring) before this
  // run's, made once.
  static const int kRings[] = {0, 3, 1001};
  // Filling the ring takes up to 1001 updates, too slow for each input, so each image is built
  // when first picked and copied from then on.
  static std::string images[3];
  static bool made[3] = {};
  const int pick = data[1] % 3;
  const int ring = kRings[pick];
  if (!made[pick]) {
    platform::MemoryFileSystem maker;
    for (int n = 0; n < ring; ++n) {
      stats::updateStatsFile(maker, "callerlog.dat", sessionOf(n), 1797900000, std::chrono::milliseconds(0));
    }
    images[pick] = maker.contents("callerlog.dat");
    made[pick] = true;
  }
  // Moves the clock on by 0 to 255 hours from the fixed start.
  const std::uint32_t now = 1797908854 + data[2] * 3600u;
  platform::MemoryFileSystem fs;
  // With no sessions the file is absent, not empty, so the update has to create it.
  if (ring > 0) fs.put("callerlog.dat", images[pick]);
  fs.put("history.dat", history);
  // data[0] picks the session: a new one, or the ring's newest again.
  const record::SessionRecord s = sessionOf(data[0] % 2 == 0 || ring == 0 ? ring : ring - 1);
  // The argument is ignored, so one run sees a single value: from -43200 to 186300 in steps of
  // 900, with data[3] = 48 giving 0.
  const stats::HistoryTarget target{"history.dat", [&](std::uint32_t) { return data[3] * 900 - 43200; }};
  const stats::Entered entered =
      stats::updateStatsFile(fs, "callerlog.dat", s, now, std::chrono::milliseconds(0), &target);
  // A result for the history is due whenever a target was passed, even if the append was refused;
  // the checks below dereference it.
  if (!entered.history) std::abort();
  const std::string after = fs.contents("history.dat");
  bool ours = true;
  std::uint64_t whole = 0;
  try {
    // The original bytes go into a file system of their own, since the one above already holds the
    // updated history.
    platform::MemoryFileSystem before;
    before.put("h", history);
    const stats::HistoryEnd end = stats::readHistoryEnd(*before.openShared("h"));
    whole = end.wholeSize();
    ours = !end.damaged;
  } catch (const stats::HistoryError&) {
    ours = false;
  }
  // A file that is not a history, or one damaged behind its last whole
  // entry, is left as it was, and said to be so; any other keeps its whole
  // entries and gains whole entries only.
  if (!ours && (after != history || !entered.history->problem)) std::abort();
  if (ours && entered.history->problem) std::abort();
  // Bytes past `whole`, such as a torn last entry, are not compared, as the append may write over
  // them. The max covers an empty history: its whole size is 0, but the result also gains a file
  // header, so two entries give the header's size plus two entry sizes.
  if (ours && (after.compare(0, whole, history, 0, whole) != 0 ||
               (after.size() - record::kHistoryFileHeaderSize) % record::kHistoryEntrySize != 0 ||
               after.size() != std::max<std::uint64_t>(whole, record::kHistoryFileHeaderSize) +
                                   entered.history->entries * record::kHistoryEntrySize)) {
    std::abort();
  }
}


namespace {

// Runs harvane-stats and checks what it printed in the form asked for.
void runAndCheck(platform::MemoryFileSystem& fs, const std::vector<std::string>& args) {
  testing::Capture out, err;
  if (out.file() == nullptr || err.file() == nullptr) std::abort();
  const int status = tools::statsMain(args, fs, out.file(), err.file(), std::chrono::milliseconds(0));
  if (status != 0 && status != 1) std::abort();
  // Output is held to its format only when the command succeeded.
  if (status != 0) return;
  const std::string text = out.text();
  const auto asked = [&](const char* option) { return std::find(args.begin(), args.end(), option) != args.end(); };
  // accept() only tests the syntax: it builds no value and does not throw on bad input.
  if (asked("--json") && !nlohmann::json::accept(text)) std::abort();
  if (asked("--csv")) {
    const auto rows = testing::parseCsv(text);
    for (const auto& row : rows) {
      // front() is reached only from inside the loop, so output without rows is not a problem
      // here.
      if (row.size() != rows.front().size()) std::abort();
    }
  }
}

}  // namespace

void runStatsReader(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  // Paths are bytes to the system: some are not UTF-8.
  static const char* const kPaths[] = {"callerlog.dat", "caller\xff\xfelog.dat", "stats/\xc3(.dat"};
  const std::string path = kPaths[data[0] % 3];
  // One byte carries both choices: 7 gives path 1 (7 % 3) and "--last 2" (7 / 3 % 4). Zero
  // sessions is among the values tried.
  const std::string last = std::to_string(data[0] / 3 % 4);
  platform::MemoryFileSystem fs;
  fs.put(path, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  const std::vector<std::vector<std::string>> runs = {
      {"--file", path}, {"--file", path, "--last", last}, {"--file", path, "--json"},
      {"--file", path, "--json", "--last", last}, {"--file", path, "--csv"}, {"--file", path, "--check"},
      {"--file", path, "--since", "2026-12-22", "--json"}, {"--file", path, "--by", "week", "--csv"},
      {"--file", path, "--top", "2", "--json"}};
  for (const auto& args : runs) runAndCheck(fs, args);
  // Showing or checking statistics must leave the file byte for byte as it was, damaged or not.
  if (fs.contents(path) != std::string(reinterpret_cast<const char*>(data + 1), size - 1)) std::abort();
}

// The bits of the first byte are independent switches, except that 32 matters only together with
// 16, and the top two bits are the node number used when 8 is set. For example, 0xC9 puts a header
// in front and asks for "--node 3".
void runHistoryQuery(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const std::uint8_t choice = data[0];
  std::string bytes;
  if (choice & 1) {
    const auto header = record::encode(record::currentHistoryHeader());
    bytes.assign(header.begin(), header.end());
  }
  // Where the entries begin if a header was put in front, and 0 if not; the loop below tells the
  // two cases apart by it.
  const std::size_t entriesAt = bytes.size();
  bytes.append(reinterpret_cast<const char*>(data + 2), size - 2);
  if (data[1] & 0x80) {
    // Entries made whole again, so that their sessions' values reach the
    // outputs rather than fail their checks: the start of the header, or
    // the header given, then every entry encoded anew.
    const std::size_t first = entriesAt > 0 ? entriesAt : std::min(bytes.size(), record::kHistoryFileHeaderSize);
    // A partial entry at the end stays as given, so a torn history is still tried.
    for (std::size_t at = first; at + record::kHistoryEntrySize <= bytes.size(); at += record::kHistoryEntrySize) {
      const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data() + at);
      // The encoded copy is complete before replace() changes the bytes that `raw` points into.
      const record::HistoryEntryBytes sealed = record::encode(record::decodeHistoryEntry(raw));
      bytes.replace(at, sealed.size(), reinterpret_cast<const char*>(sealed.data()), sealed.size());
    }
  }
  platform::MemoryFileSystem fs;
  fs.put("history.dat", bytes);
  std::vector<std::string> args = {"--history", "history.dat"};
  if (choice & 2) args.insert(args.end(), {"--since", "2026-01-01"});
  if (choice & 4) args.insert(args.end(), {"--until", "2027-12-31"});
  if (choice & 8) args.insert(args.end(), {"--node", std::to_string(choice >> 6)});
  const bool kind = choice & 16, mail = choice & 32;
  if (kind) args.insert(args.end(), {"--kind", mail ? "mail" : "caller"});
  // The second byte chooses what is shown; each input is shown in every form.
  static const char* const kPeriods[] = {"hour", "day", "week", "month"};
  static const char* const kRanks[] = {"calls", "uploads", "downloads", "messages"};
  // The top bit of this byte also takes part in the choice. For example, 137 encodes the entries
  // anew, and 137 % 10 = 7 with 1 + 13 % 7 = 7 asks for "--top 7 --rank uploads".
  const unsigned ask = data[1] % 10;
  if (ask == 1) args.insert(args.end(), {"--last", std::to_string(data[1] / 10 % 5)});
  if (ask >= 2 && ask < 6) args.insert(args.end(), {"--by", kPeriods[ask - 2]});
  // A ranking is not asked for together with "--kind mail"; such an input gets no view option and
  // shows the sessions.
  if (ask >= 6 && !(kind && mail)) {
    args.insert(args.end(), {"--top", std::to_string(1 + data[1] / 10 % 7), "--rank", kRanks[ask - 6]});
  }
  for (const char* form : {"", "--json", "--csv"}) {
    std::vector<std::string> withForm = args;
    if (*form != '\0') withForm.emplace_back(form);
    runAndCheck(fs, withForm);
  }
  // Compared with `bytes`, not with the input, because a header may have been added and entries
  // encoded anew.
  if (fs.contents("history.dat") != bytes) std::abort();
}

namespace {

// The display model of a small board whose callers write what a template
// would take for code.
const views::DisplayJson& hostileModel() {
  // Built once and then only read, so each template is rendered from the same values.
  static const views::DisplayJson model = [] {
    testing::setTimeZone("UTC0");
    constexpr std::time_t kNow = 1797908854;
    platform::MemoryFileSystem fs;
    // If a value were parsed again as a template, the tags among these would change the output or
    // fail; the others try control characters, code page 437 bytes and HTML escaping.
    const char* const names[] = {"{{>userName}}", "{{#hours}}", "{{/sessions}}", "{{=<% %>=}}", "{{{location}}}",
                                 "\x1b[2J\x07", "J\x99RG \xC9\xCD\xBB", "<a href='x'>&\"", "ANNA LEE"};
    std::int64_t minute = 0;
    for (const char* name : names) {
      // Steps of 7 keep the start times apart and let uploads run through 1, 2, 0. The last
      // session, at minute 63, is still entered almost two hours before kNow.
      minute += 7;
      const auto r = testing::sessionRecord({{"node", 1},
                                             {"kind", 1},
                                             {"userName", name},
                                             {"location", name},
                                             {"security", 20},
                                             {"uploads", minute % 3},
                                             {"startDate", 262212},
                                             {"startTime", minute},
                                             {"endDate", 262212},
                                             {"endTime", minute + 5}});
      stats::updateStatsFile(fs, "callerlog.dat", r, kNow - 3 * 3600 + minute * 60, std::chrono::milliseconds(0));
    }
    const auto file = stats::loadStatsFile(fs, "callerlog.dat", std::chrono::milliseconds(0));
    // The integer division drops the time of day and leaves whole days since 1970.
    const auto window = query::ringWindow(file, query::displayWindowStart(kNow / 86400));
    views::ShowSettings show;
    return views::displayModel(file, window, kNow, 0, show, show.formats);
  }();
  return model;
}

// The model as kainjow's own data, its text as a UTF-8 output has it.
kainjow::mustache::data kainjowData(const views::DisplayJson& j) {
  namespace mustache = kainjow::mustache;
  if (j.is_object()) {
    mustache::data out{mustache::data::type::object};
    for (const auto& [key, value] : j.items()) out[key] = kainjowData(value);
    return out;
  }
  if (j.is_array()) {
    mustache::data out{mustache::data::type::list};
    for (const auto& value : j) out.push_back(kainjowData(value));
    return out;
  }
  if (j.is_string()) return mustache::data{j.get<std::string>()};
  if (j.is_boolean()) return mustache::data{j.get<bool>()};
  // A false value makes a section over a null be skipped and its inverted section be shown.
  if (j.is_null()) return mustache::data{false};
  // What remains are numbers, which kainjow's data has no type for, so they go in as their JSON
  // text: 5 becomes "5".
  return mustache::data{j.dump()};
}

}  // namespace

void runTemplate(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  const views::Encoding encodings[] = {views::Encoding::Cp437, views::Encoding::Utf8, views::Encoding::Html};
  const views::Encoding encoding = encodings[data[0] % 3];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string out;
  try {
    out = views::renderTemplate(hostileModel(), text, "t", encoding);
  } catch (const views::TemplateError&) {
    return;  // a template's error, or too costly; anything else is a fault
  }
  // 16 MiB, the most that an accepted template may produce.
  if (out.size() > (16u << 20)) std::abort();
  // Code page 437 output is not UTF-8, and a template's own bad bytes may pass through to the
  // output, so neither can be held to the check below.
  if (encoding == views::Encoding::Cp437 || views::invalidUtf8At(text)) return;
  if (views::invalidUtf8At(out)) std::abort();
  // The columns are the renderer's own; everything else is rendered as
  // kainjow's renderer does. It is let loose only on what rendered within
  // the budget, whose cost is the same there.
  if (encoding != views::Encoding::Utf8 || text.find("left") != std::string::npos ||
      text.find("right") != std::string::npos || text.find("centre") != std::string::npos) {
    // The words are looked for anywhere, so a template with one in its plain text also goes
    // without the comparison.
    return;
  }
  static const kainjow::mustache::data theirs = kainjowData(hostileModel());
  kainjow::mustache::mustache tmpl{text};
  // By default kainjow escapes HTML in double-brace tags, turning & into &amp;, which a plain
  // UTF-8 output does not do.
  tmpl.set_custom_escape([](const std::string& s) { return s; });
  if (tmpl.render(theirs) != out) std::abort();
}

}  // namespace harvane::fuzz
