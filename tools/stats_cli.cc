/*
 * Answers one harvane-stats command: the arguments become one Options value, and that value picks
 * a single path that writes its result to the given output stream and its complaints to the error
 * stream. A display (a bulletin or the page) is tested for first, then a history file, and what is
 * left reads the statistics file. The ring and the history both hand their sessions over through a
 * callback, so the totals by period and the ranking share the same functions for either source.
 * Combinations of options are settled while parsing, and the later steps rely on that instead of
 * testing again. The result is the exit status: 0, 1 for a failed read or a problem found, 2 for a
 * usage error.
 */
#include "tools/stats_cli.h"

#include <algorithm>
#include <optional>

#include "callerlog/board_config.h"
#include "config/harvane_toml.h"
#include "outputs/clash.h"
#include "outputs/displays.h"
#include "harvane/about.h"
#include "platform/clock.h"
#include "platform/replace.h"
#include "platform/shown.h"
#include "query/calendar.h"
#include "query/display_window.h"
#include "record/history_entry.h"
#include "stats/history.h"
#include "tools/cli.h"
#include "views/query_view.h"
#include "views/stats_view.h"

namespace harvane::tools {
namespace {

// parse() enforces the combinations shown here, and the words and ranges named here are repeated
// in its tables and messages, so a change to one needs the same change in the other. statsMain
// prints this text with about::bugsText() behind it.
const char* const kUsage =
    "Usage: harvane-stats [--file PATH] [FILTERS] [--last N] [--reverse | FORM]\n"
    "       harvane-stats --history FILE [FILTERS] [--last N] [--reverse | FORM]\n"
    "       harvane-stats [--file PATH | --history FILE] [FILTERS]\n"
    "                     (--by PERIOD | --top N [--rank WHAT]) [FORM]\n"
    "       harvane-stats [--file PATH | --history FILE] --check\n"
    "       harvane-stats [--file PATH] [--history FILE] [FILTERS]\n"
    "                     (--render TEMPLATE [--encoding ENC] | --html) [--output FILE]\n"
    "FILTERS: [--since DATE] [--until DATE] [--node N] [--kind caller|mail]\n"
    "FORM: --json | --csv | --csv-raw\n"
    "Shows the statistics file of Harvane (./callerlog.dat unless --file names\n"
    "another), or the sessions of a history file.\n"
    "\n"
    "  --file PATH      read PATH instead of ./callerlog.dat\n"
    "  --history FILE   take the sessions from the history FILE instead of the ring\n"
    "  --since DATE     only sessions of DATE (YYYY-MM-DD) and later\n"
    "  --until DATE     only sessions of DATE and earlier\n"
    "  --node N         only sessions of node N\n"
    "  --kind KIND      only callers (caller) or only mail sessions (mail)\n"
    "  --last N         show the last N sessions (by default 20 in text, all otherwise)\n"
    "  --reverse        list the sessions of the text oldest first (newest first otherwise)\n"
    "  --by PERIOD      totals by hour (of day), day, week (ISO 8601) or month\n"
    "  --top N          the N callers ranked highest, by --rank (default calls)\n"
    "  --rank WHAT      calls, uploads, downloads or messages; ties go by name\n"
    "  --json           as one JSON document\n"
    "  --csv            as CSV, one row each, with a header row; a text that a\n"
    "                   spreadsheet would take for a formula gets a ' in front\n"
    "  --csv-raw        as --csv, every text as it stands: for programs\n"
    "  --check          report every problem of the file; status 1 when there is one\n"
    "  --render TEMPLATE  a bulletin from the Mustache TEMPLATE (see doc/displays.md)\n"
    "  --encoding ENC   of the bulletin: cp437 (the default), utf-8 or html\n"
    "  --html           the page, from the template that Harvane carries\n"
    "  --output FILE    replace FILE with the bulletin or page instead of printing it\n"
    "                   (-: standard output)\n"
    "  -h, --help       show this text and exit\n"
    "  -V, --version    show the version and exit\n"
    "\n"
    "Dates are those of the history's entries (recorded, in the board's local time);\n"
    "in the ring, the start date of each session as the host wrote it.\n"
    "--render and --html take [show] and the history from the harvane.toml beside\n"
    "the file, as a run does, and the board's time zone from the history (TZ\n"
    "without one).\n"
    "An option's value may follow it (--last 5) or be joined to it with '=' (--last=5).\n"
    "Exit status: 0 when all is well, 1 when the file cannot be read or --check finds\n"
    "a problem, 2 for a usage error.\n";

// What parse() hands on, already checked. An empty optional means that the option was not given,
// which the code keeps apart from any value the option could have.
struct Options {
  // Also decides which harvane.toml a display uses, since its path is derived from this one, even
  // when the sessions come from --history.
  std::string path = "callerlog.dat";
  std::optional<std::string> history;
  // Left empty rather than set to a default, because the default depends on the form: the ring's
  // text falls back to 20, while JSON and CSV are handed the empty value.
  std::optional<std::size_t> last;
  views::Form form = views::Form::Text;
  query::Filter filter;
  std::optional<query::Period> by;
  std::optional<std::size_t> top;
  query::Rank rank = query::Rank::Calls;
  // --render and --html: the template (none for the page that Harvane
  // carries), its encoding, and where the output goes.
  bool display = false;
  std::optional<std::string> templatePath;
  views::Encoding encoding = views::Encoding::Cp437;
  // Empty and "-" both mean the output stream; display() treats them alike.
  std::optional<std::string> output;
  bool check = false;
  bool reverse = false;
  bool help = false;
  bool version = false;
};

// Reads a plain decimal number; what is the start of the error message, as in "--last needs a
// number of sessions, not 'x'". Signs, blanks and an empty text are refused, because every
// character must be a digit.
std::size_t count(const std::string& text, const std::string& what) {
  // Nine characters at most keeps the value to 999999999, which fits an unsigned long of 32 bits,
  // so std::stoul below cannot overflow. Leading zeros count towards the nine.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) {
    throw UsageError{what + ", not '" + text + "'"};
  }
  return std::stoul(text);
}

// Turns a date into the day number that the filter holds; the option's name serves the error
// message alone.
std::int64_t day(const std::string& option, const std::string& text) {
  auto d = query::parseIsoDate(text);
  if (!d) throw UsageError{option + " needs a date YYYY-MM-DD, not '" + text + "'"};
  return *d;
}

// The value of an option that takes one of a few words.
template <class T, std::size_t N>
T word(const std::string& option, const std::string& text, const std::pair<const char*, T> (&words)[N],
       const char* listed) {
  // The comparison is exact, so "Caller" does not match "caller". The table's names are C strings,
  // but text is a std::string, so contents are compared and not pointers.
  for (const auto& [name, value] : words) {
    if (text == name) return value;
  }
  throw UsageError{option + " is " + listed + ", not '" + text + "'"};
}

// A message on standard error, one line whatever a path or a value in it
// holds, sending the terminal no control.
void tell(std::FILE* err, const std::string& message) {
  // The message is an argument and not the format, so a '%' in a path prints as it stands.
  std::fprintf(err, "harvane-stats: %s\n", platform::shown(message).c_str());
}

// What --check found, one line each.
void listProblems(const std::string& path, const std::vector<std::string>& problems, std::FILE* out) {
  // These lines go to the output stream and not to standard error, since they are what --check was
  // asked for. Path and problem are joined first, so that shown() covers both.
  for (const auto& p : problems) std::fprintf(out, "%s\n", platform::shown(path + ": " + p).c_str());
  if (problems.empty()) std::fprintf(out, "%s: no problems found\n", platform::shown(path).c_str());
}

// Works in two steps: the parser fills plain strings and flags, then each string is converted and
// the combinations are tested, with UsageError thrown at the first that fails. The order of the
// tests decides which message a command with several mistakes gets, and some tests need what
// earlier ones have set. They also run before statsMain looks at help and version, so --help
// beside a bad value still ends as a usage error.
Options parse(const std::vector<std::string>& args) {
  Options o;
  Arguments arguments("harvane-stats");
  CLI::App& app = arguments.app();
  // The parser keeps references to these locals and writes to them in arguments.parse(), so they
  // must live until then and hold nothing useful before it. The option pointers below are asked
  // for count(), which tells an option that was given from one left out.
  std::string last, history, since, until, node, kind, by, top, rank;
  bool json = false;
  bool csv = false;
  bool csvRaw = false;
  auto* fileOption = app.add_option("--file", o.path);
  auto* historyOption = app.add_option("--history", history);
  auto* lastOption = app.add_option("--last", last);
  auto* sinceOption = app.add_option("--since", since);
  auto* untilOption = app.add_option("--until", until);
  auto* nodeOption = app.add_option("--node", node);
  auto* kindOption = app.add_option("--kind", kind);
  auto* byOption = app.add_option("--by", by);
  auto* topOption = app.add_option("--top", top);
  auto* rankOption = app.add_option("--rank", rank);
  app.add_flag("--json", json);
  app.add_flag("--csv", csv);
  app.add_flag("--csv-raw", csvRaw);
  std::string templatePath, encoding, output;
  bool html = false;
  auto* renderOption = app.add_option("--render", templatePath);
  auto* encodingOption = app.add_option("--encoding", encoding);
  auto* outputOption = app.add_option("--output", output);
  app.add_flag("--html", html);
  app.add_flag("--check", o.check);
  app.add_flag("--reverse", o.reverse);
  app.add_flag("-h,--help", o.help);
  app.add_flag("-V,--version", o.version);
  arguments.parse(args);
  if (json && csv) throw UsageError{"--json and --csv exclude each other"};
  if (csvRaw && (json || csv)) throw UsageError{"--csv-raw excludes --json and --csv"};
  if (json) o.form = views::Form::Json;
  if (csv) o.form = views::Form::Csv;
  if (csvRaw) o.form = views::Form::RawCsv;
  // From here on csv stands for either CSV form, so the tests below need not name both. This has
  // to follow the exclusion test above, which would otherwise refuse --csv-raw given alone.
  csv = csv || csvRaw;
  if (lastOption->count() > 0) o.last = count(last, "--last needs a number of sessions");
  // Set before --history is looked at, because a display is the one case where --file and
  // --history go together.
  o.display = renderOption->count() > 0 || html;
  if (historyOption->count() > 0) {
    // A display takes its totals and last sessions from the file and its days from the history.
    if (fileOption->count() > 0 && !o.display) throw UsageError{"--file and --history exclude each other"};
    o.history = history;
  }
  if (sinceOption->count() > 0) o.filter.since = day("--since", since);
  if (untilOption->count() > 0) o.filter.until = day("--until", until);
  if (nodeOption->count() > 0) {
    const std::size_t n = count(node, "--node needs a node number from 0 to 32767");
    // count() lets through numbers up to 999999999, so the range is tested before the cast: 32767
    // is the most an int16_t holds, and 32768 would not survive the conversion.
    if (n > 32767) throw UsageError{"--node needs a node number from 0 to 32767, not '" + node + "'"};
    o.filter.node = static_cast<std::int16_t>(n);
  }
  if (kindOption->count() > 0) {
    static const std::pair<const char*, query::KindFilter> kKinds[] = {{"caller", query::KindFilter::Caller},
                                                                       {"mail", query::KindFilter::Mail}};
    o.filter.kind = word("--kind", kind, kKinds, "caller or mail");
  }
  if (byOption->count() > 0) {
    static const std::pair<const char*, query::Period> kPeriods[] = {
        {"hour", query::Period::Hour}, {"day", query::Period::Day}, {"week", query::Period::Week},
        {"month", query::Period::Month}};
    o.by = word("--by", by, kPeriods, "hour, day, week or month");
  }
  if (topOption->count() > 0) {
    o.top = count(top, "--top needs a number of callers from 1");
    // count() accepts "0", and a ranking of no callers is refused here. For --last no such test is
    // made, so --last 0 passes.
    if (*o.top == 0) throw UsageError{"--top needs a number of callers from 1, not '" + top + "'"};
  }
  if (rankOption->count() > 0) {
    // Relies on o.top, so the --top block has to come first.
    if (!o.top) throw UsageError{"--rank needs --top"};
    static const std::pair<const char*, query::Rank> kRanks[] = {{"calls", query::Rank::Calls},
                                                                 {"uploads", query::Rank::Uploads},
                                                                 {"downloads", query::Rank::Downloads},
                                                                 {"messages", query::Rank::Messages}};
    o.rank = word("--rank", rank, kRanks, "calls, uploads, downloads or messages");
  }
  // Filters are refused too, so a check always covers the whole file. --file and --history stay
  // allowed because they name what to check; --reverse and the displays are refused together with
  // --check further down.
  if (o.check && (json || csv || o.last || o.filter.any() || o.by || o.top)) {
    throw UsageError{"--check takes no other output option"};
  }
  if (renderOption->count() > 0 && html) throw UsageError{"--render and --html exclude each other"};
  if (renderOption->count() > 0) o.templatePath = templatePath;
  if (outputOption->count() > 0) {
    if (!o.display) throw UsageError{"--output needs --render or --html"};
    o.output = output;
  }
  if (encodingOption->count() > 0) {
    // The page has a fixed encoding, set below, so --html does not count here.
    if (renderOption->count() == 0) throw UsageError{"--encoding needs --render"};
    static const std::pair<const char*, views::Encoding> kEncodings[] = {
        {"cp437", views::Encoding::Cp437}, {"utf-8", views::Encoding::Utf8}, {"html", views::Encoding::Html}};
    o.encoding = word("--encoding", encoding, kEncodings, "cp437, utf-8 or html");
  }
  if (html) o.encoding = views::Encoding::Html;
  // The filters are missing from this list on purpose of use: display() passes them on to the
  // rendering, so --html --node 2 is accepted.
  if (o.display && (json || csv || o.last || o.by || o.top || o.check)) {
    throw UsageError{"--render and --html take no other output option"};
  }
  if (o.by && o.top) throw UsageError{"--by and --top exclude each other"};
  // What remains for --reverse is the text list of sessions, of the ring or of a history, with or
  // without --last and the filters.
  if (o.reverse && (json || csv || o.by || o.top || o.check || o.display)) {
    throw UsageError{"--reverse orders the text's list of sessions: it takes no other output option"};
  }
  if (o.last && (o.by || o.top)) throw UsageError{"--last lists sessions: --by and --top take none"};
  if (o.top && o.filter.kind == query::KindFilter::Mail) throw UsageError{"--top ranks callers: --kind mail has none"};
  return o;
}

// A history file given as the statistics file: its header reads as a
// refused one, and each entry as slots full of problems, where one line
// says what the sysop meant.
bool isHistoryFile(platform::FileSystem& fs, const std::string& path) {
  // Compares the first four bytes with those of a header encoded by the current code, so no second
  // copy of the mark is kept here. A file shorter than four bytes is no history file.
  const auto ours = record::encode(record::currentHistoryHeader());
  char bytes[4];
  return fs.openShared(path)->read(bytes, sizeof bytes) == sizeof bytes && std::equal(bytes, bytes + sizeof bytes, ours.begin());
}

// What a read of the history passed over, on standard error: the output
// stands, but it counts fewer sessions than the file may hold.
void notePassedOver(const std::string& path, const stats::HistorySkipped& skipped, std::FILE* err) {
  if (skipped.any()) {
    tell(err, path + ": " + stats::passedOverText(skipped));
  }
}

// The history is read without a lock: runs append to it while it is read,
// and a torn last entry is not one.
int history(const Options& o, platform::FileSystem& fs, std::FILE* out, std::FILE* err) {
  // Needs o.history to be set; statsMain calls this under that condition.
  const std::string& path = *o.history;
  try {
    auto file = fs.openShared(path);
    if (o.check) {
      const std::vector<std::string> problems = stats::checkHistory(*file);
      listProblems(path, problems, out);
      return problems.empty() ? 0 : 1;
    }
    const views::QuerySource source{path, true, o.filter};
    // The ranking and the period totals tell the reader different needs. A new kind of report that
    // goes through the callback has to choose its own here.
    const query::Needs needs = o.top ? query::Needs::Ranking : query::Needs::Totals;
    stats::HistorySkipped skipped;
    // Nothing is read when this is defined: the walk over the file happens when byPeriod or
    // topCallers calls it. That call also fills skipped, which is why the note about passed-over
    // entries comes after the output has been written.
    auto sessions = [&](const query::SessionVisit& visit) {
      skipped = query::forEachHistorySession(*file, o.filter, visit, needs).skipped;
    };
    if (o.by) {
      views::writePeriods(query::byPeriod(*o.by, sessions), source, o.form, out);
    } else if (o.top) {
      views::writeTop(query::topCallers(o.rank, *o.top, sessions), o.rank, *o.top, source, o.form, out);
    } else {
      // The plain list does not use the callback; writeHistory reads the file itself and returns
      // what it passed over.
      skipped = views::writeHistory(*file, source, o.last, o.form, out, o.reverse);
    }
    notePassedOver(path, skipped, err);
  } catch (const platform::IoError& e) {
    tell(err, e.message(path));
    return 1;
  } catch (const stats::HistoryError& e) {
    tell(err, path + ": " + e.what());
    return 1;
  }
  return 0;
}

// --output never replaces a file the board keeps, as a run's outputs never
// do, nor what this very command reads. The outputs that runs make are
// displays as this one is, and may be named: the next run replaces them
// again. Returns the exit status of a refusal, or 0.
int refuseKeptOutput(const Options& o, const std::string& tomlPath, const config::Extensions& extensions,
                     platform::FileSystem& fs, const std::optional<std::string>& boardConfiguration, std::FILE* err) {
  // The caller log base stays empty unless a board configuration was given and read; without one,
  // the list of board files is made with no base for the caller logs.
  outputs::Board board{o.path, tomlPath, boardConfiguration, std::nullopt};
  if (boardConfiguration) {
    try {
      board.callerLogBase = callerlog::readCallerLogBase(fs, *boardConfiguration);
    } catch (const callerlog::BoardConfigError& e) {
      tell(err, "--output: " + std::string(e.what()) + ", so the caller logs that it must not replace are not known");
      // Status 1 and not 2: the command was well formed, but a file it depends on could not be
      // used. A clash, further down, is a usage error.
      return 1;
    }
  }
  outputs::ClashCheck check(fs);
  for (const outputs::BoardFile& f : outputs::boardFiles(board, extensions)) {
    if (!f.output) check.keep(f);
  }
  // Kept separately because --history may name another file than the one in harvane.toml, and the
  // template is named on the command line alone.
  if (o.history) check.keep({*o.history, "the history file " + *o.history});
  if (o.templatePath) check.keep({*o.templatePath, "the template " + *o.templatePath});
  if (const auto what = check.clashOf(*o.output)) {
    tell(err, "--output names " + *what);
    std::fputs("Try 'harvane-stats --help'.\n", err);
    return 2;
  }
  return 0;
}

// A problem of harvane.toml under this program's name: a run tells one that
// is not of a place in the file as its own ("harvane: PATH: ...").
std::string fromHarvaneToml(const std::string& problem) {
  // The prefix is cut only where it starts the text, which rfind with position 0 tests. "harvane:
  // a.toml: bad" becomes "harvane-stats: a.toml: bad", and a problem without the prefix gets this
  // program's name in front.
  static const std::string kRun = "harvane: ";
  return "harvane-stats: " + (problem.rfind(kRun, 0) == 0 ? problem.substr(kRun.size()) : problem);
}

// The board's offset from UTC: that of the newest session of the history
// the display reads, as the node's run recorded it; without one, the zone
// of this command (TZ), as a run has it.
std::int32_t boardOffset(platform::FileSystem& fs, const std::optional<outputs::DisplayHistory>& history,
                         std::time_t now) {
  // Stays empty when readHistory does not call back or the file yields no offset; both cases end
  // in the fallback to the local zone at the time now.
  std::optional<std::int32_t> offset;
  outputs::readHistory(fs, history, [&](platform::File& file) { offset = query::newestUtcOffset(file); });
  return offset.value_or(platform::utcOffsetAt(now));
}

// A bulletin or the page, made as a run makes it: the [show] and the
// history of the harvane.toml beside the file, with the run's functions.
int display(const Options& o, platform::FileSystem& fs, std::FILE* out, std::FILE* err,
            std::chrono::milliseconds wait, const std::optional<std::string>& boardConfiguration,
            std::optional<std::time_t> now) {
  const std::string tomlPath = config::harvaneTomlPath(o.path);
  const bool toFile = o.output && *o.output != "-";
  const config::ExtensionsFile toml = config::readExtensions(fs, tomlPath);
  // Problems are reported, but by themselves they do not stop the display. The two tests below
  // pick out those that must, because going on would show what the sysop chose to hide.
  for (const std::string& problem : toml.problems) {
    std::fprintf(err, "%s\n", platform::shown(fromHarvaneToml(problem)).c_str());
  }
  if (toml.unread) {
    tell(err, "not rendered: " + tomlPath + " cannot be read, and what its [show] hides would be shown");
    return 1;
  }
  if (toml.showRefused) {
    tell(err, "not rendered: [show] of " + tomlPath + " has a problem, and what it hides would be shown");
    return 1;
  }
  if (toFile) {
    // Runs before anything is rendered, and just for a real file: standard output can replace
    // nothing.
    if (const int status = refuseKeptOutput(o, tomlPath, toml.extensions, fs, boardConfiguration, err)) return status;
  }
  std::optional<outputs::DisplayHistory> history;
  // A history named on the command line goes before the one in harvane.toml. The flag tells the
  // two apart for the functions that read it. With neither, history stays empty.
  if (o.history) {
    history = outputs::DisplayHistory{*o.history, true};
  } else if (toml.extensions.history) {
    history = outputs::DisplayHistory{toml.extensions.history->file, false};
  }
  views::OutputSettings output;
  output.name = o.templatePath ? "--render" : "--html";
  output.templatePath = o.templatePath;
  output.outputPath = toFile ? *o.output : "-";
  output.encoding = o.encoding;
  // The handler for std::runtime_error stands last because it is the broadest: put in front, it
  // would take any error derived from it away from the handlers that add the history's path.
  try {
    // The time is taken once, so that the offset and the rendering work from the same moment. A
    // given now replaces the system clock.
    outputs::DisplaySource source{o.path, wait, now ? *now : std::time(nullptr), 0, "harvane-stats"};
    // The 0 given above is a placeholder until here; the offset must be in place before
    // readDisplayInput is handed the source.
    source.utcOffset = boardOffset(fs, history, source.now);
    outputs::DisplayInput input = outputs::readDisplayInput(fs, source, history);
    // The note is written before the rendering because input is moved from there and must not be
    // read afterwards.
    if (input.window.fromHistory) notePassedOver(history->path, input.window.skipped, err);
    const std::vector<outputs::Rendered> made =
        outputs::renderOutputs(fs, std::move(input), source, toml.extensions.show, {&output}, o.filter);
    // One output was asked for, so front() is its result. Having no bytes means that it failed,
    // and returning here leaves an existing --output file untouched.
    if (!made.front().bytes) {
      // The template's problem, naming it.
      tell(err, made.front().problem);
      return 1;
    }
    const std::string& bytes = *made.front().bytes;
    if (toFile) {
      platform::replaceFile(fs, *o.output, bytes, "harvane-stats");
    } else {
      // Written by length, so the bytes go out as rendered whatever they hold, with no line end
      // added.
      std::fwrite(bytes.data(), 1, bytes.size(), out);
    }
  } catch (const platform::IoError& e) {
    tell(err, e.message());
    return 1;
  } catch (const stats::HistoryError& e) {
    // Its message names no file: the history is the only one it can be.
    tell(err, history->path + ": " + e.what());
    return 1;
  } catch (const std::runtime_error& e) {
    // The file's error, naming it.
    tell(err, e.what());
    return 1;
  }
  return 0;
}

}  // namespace

// Takes its streams, file system and clock from the caller, so a run need not touch the real ones.
// The parameter wait goes to the reads of the statistics file, boardConfiguration serves the check
// of --output alone, and an empty now means the current time.
int statsMain(const std::vector<std::string>& args, platform::FileSystem& fs, std::FILE* out, std::FILE* err,
              std::chrono::milliseconds wait, const std::optional<std::string>& boardConfiguration,
              std::optional<std::time_t> now) {
  Options o;
  try {
    o = parse(args);
  } catch (const UsageError& e) {
    tell(err, e.message);
    std::fputs("Try 'harvane-stats --help'.\n", err);
    return 2;
  }
  if (o.help) {
    std::fputs((kUsage + about::bugsText()).c_str(), out);
    return 0;
  }
  if (o.version) {
    std::fputs(about::versionText("harvane-stats").c_str(), out);
    return 0;
  }
  // Has to come before the test for a history: a display may have --history too, and would
  // otherwise end up as a plain listing of sessions.
  if (o.display) return display(o, fs, out, err, wait, boardConfiguration, now);
  if (o.history) return history(o, fs, out, err);
  try {
    stats::StatsFile file = stats::loadStatsFile(fs, o.path, wait);
    if (o.check) {
      std::vector<std::string> problems = views::checkStatsFile(file);
      // The file is looked at again only once problems are known, so a good statistics file costs
      // no second read. For a history file, one line that names the right command replaces the
      // whole list.
      if (!problems.empty() && isHistoryFile(fs, o.path)) {
        const std::string path = platform::shown(o.path);
        std::fprintf(out, "%s: a history file, not a statistics file: check it with --check --history %s\n",
                     path.c_str(), path.c_str());
        return 1;
      }
      listProblems(o.path, problems, out);
      return problems.empty() ? 0 : 1;
    }
    const views::QuerySource source{o.path, false, o.filter};
    // Has the same form as the callback in history(), which lets byPeriod and topCallers serve
    // both sources. The statistics file is already loaded at this point.
    auto sessions = [&](const query::SessionVisit& visit) { query::forEachRingSession(file, o.filter, visit); };
    if (o.by) {
      views::writePeriods(query::byPeriod(*o.by, sessions), source, o.form, out);
    } else if (o.top) {
      views::writeTop(query::topCallers(o.rank, *o.top, sessions), o.rank, *o.top, source, o.form, out);
    } else {
      switch (o.form) {
        // The default of 20 applies to the text alone. The other forms get no reverse argument, as
        // parse() refuses --reverse with them.
        case views::Form::Text: views::writeText(file, o.last.value_or(20), out, o.filter, o.reverse); break;
        case views::Form::Json: views::writeJson(file, o.last, out, o.filter); break;
        case views::Form::Csv: views::writeCsv(file, o.last, out, o.filter); break;
        case views::Form::RawCsv: views::writeCsv(file, o.last, out, o.filter, true); break;
      }
    }
  } catch (const stats::StatsError& e) {
    tell(err, e.what());
    return 1;
  }
  return 0;
}

}  // namespace harvane::tools
