#include "driver/run.h"

#include <cerrno>
#include <memory>

#include "callerlog/board_config.h"
#include "callerlog/reader.h"
#include "callerlog/session_read.h"
#include "driver/after_session.h"
#include "driver/board_outputs.h"
#include "outputs/displays.h"
#include "config/harvane_toml.h"
#include "outputs/clash.h"
#include "platform/clock.h"
#include "platform/shown.h"
#include "report/report.h"
#include "stats/update.h"

namespace harvane::driver {
namespace {

void readSession(RunState& state, platform::FileSystem& fs, const std::string& logName,
                 Console& console) {
  std::unique_ptr<platform::File> log;
  try {
    log = fs.openShared(logName);
  } catch (const platform::IoError& e) {
    throw RunError("Can't open callerlog: " + logName, 1, "the caller log " + logName + ": " + e.reason());
  }
  std::uint64_t start = 0;
  try {
    start = callerlog::locateLastSession(*log);
    callerlog::readSessionInto(*log, start, fs, console, state.record, state.disconnect);
  } catch (const callerlog::ReadError& e) {
    throw RunError(e.what(), 1);
  } catch (const session::IllegalLoginLine& e) {
    // It follows the trace on its line: hosts and sysops' scripts read these texts as they stand.
    throw RunError(e.what(), 3,
                   logName + ": the login record of the last session (the first record from record " +
                       std::to_string(start / session::kRecordSize + 1) + ", byte " + std::to_string(start) +
                       ", that does not begin with a blank) is not \"MM-DD-YY (HH:MM) (NODE) NAME (RATE) at: "
                       "PLACE\": a \"(\" or \")\" is missing");
  }
}

void noteHistory(RunState& state, const stats::HistoryAppended& appended, const std::string& path,
                 const std::string& statsPath, Console& errors) {
  if (appended.lostPlace) {
    errors.writeLine("harvane: " + path + ": its last session is no longer in " + statsPath +
                     "; sessions recorded in between are missing from it");
    state.extensionFailed = true;
  }
  if (appended.problem) {
    errors.writeLine("harvane: " + *appended.problem);
    state.extensionFailed = true;
  }
}

// What became of the node's spool: entries that were no session, a spool
// that could not be read (set aside), sessions of a day the file no longer
// holds.
void noteSpool(RunState& state, const stats::Entered& entered, const std::string& statsPath, Console& errors) {
  if (entered.spoolPassedOver) errors.writeLine("harvane: " + *entered.spoolPassedOver);
  if (entered.spoolProblem) {
    errors.writeLine("harvane: " + *entered.spoolProblem);
    state.extensionFailed = true;
  }
  for (const stats::SpooledSession& s : entered.uncounted) {
    std::string when = timeText(static_cast<std::time_t>(s.stamp));
    when.pop_back();  // its line end
    errors.writeLine("harvane: the session spooled at " + when + " is of a day " + statsPath +
                     " no longer holds: it is in the ring, in no day's totals");
  }
  if (entered.ownUncounted) {
    errors.writeLine("harvane: this run's session is of a day " + statsPath +
                     " no longer holds (a node's clock is a day ahead of this one's): it is in the ring, in no day's totals");
  }
}

// A PCBNODE that is not a node number is read as the host's own software
// reads it (its leading digits, or 0; the low 16 bits), which the caller
// log's name follows: the run goes on, and standard error says so.
void noteOddNode(const std::string& value, std::int16_t node, Console& errors) {
  const std::size_t first = value.find_first_not_of(" \t\n\v\f\r");
  const std::string rest = first == std::string::npos ? "" : value.substr(first);
  const std::size_t sign = !rest.empty() && (rest[0] == '+' || rest[0] == '-') ? 1 : 0;
  const bool number = rest.size() > sign && rest.size() <= sign + 5 &&
                      rest.find_first_not_of("0123456789", sign) == std::string::npos;
  if (number && std::stoi(rest) == node) return;
  errors.writeLine("harvane: PCBNODE is '" + value + "', not a node number from -32768 to 32767: taken as node " +
                   std::to_string(node));
}

void runStages(RunState& state, const Environment& env, platform::FileSystem& fs, Console& console,
               Console& errors, std::FILE* out, const Settings& settings) {
  // The time's own line end leaves a blank line: hosts and sysops' scripts read these texts as they stand.
  console.writeLine("Harvane started at " + timeText(state.now));
  // Lower-case names and status 0: hosts and sysops' scripts read these texts as they stand.
  if (!env.pcbdat) throw RunError("Environment variable 'pcbdat' not set", 0);
  if (!env.pcbnode) throw RunError("Environment variable 'pcbnode' not set", 0);
  state.record.node = static_cast<std::int16_t>(session::readNumber(*env.pcbnode));
  noteOddNode(*env.pcbnode, state.record.node, errors);

  std::string base;
  try {
    base = callerlog::readCallerLogBase(fs, *env.pcbdat);
  } catch (const callerlog::BoardConfigError& e) {
    throw RunError(e.what(), 1, e.detail());
  }
  std::string logName = base + std::to_string(state.record.node);
  readSession(state, fs, logName, console);
  config::ExtensionsFile extensions = config::readExtensions(fs, settings.harvaneTomlPath());
  for (const std::string& problem :
       outputs::leaveOutClashes(fs, extensions.extensions, {settings.statsPath, settings.harvaneTomlPath(), *env.pcbdat, base})) {
    extensions.problems.push_back(problem);
  }
  extensions.problems.insert(extensions.problems.end(), extensions.withheld.begin(), extensions.withheld.end());
  for (const std::string& problem : extensions.problems) errors.writeLine(problem);
  if (!extensions.problems.empty()) state.extensionFailed = true;
  std::optional<stats::HistoryTarget> history;
  if (const auto& h = extensions.extensions.history) {
    // The run's own offset comes from its one clock reading; a spooled
    // session's, from its own run's.
    history = stats::HistoryTarget{h->file, [](std::uint32_t stamp) { return platform::utcOffsetAt(stamp); }};
  }
  std::optional<stats::Entered> recorded;
  try {
    const stats::Entered& entered = recorded.emplace(stats::updateStatsFile(
        fs, settings.statsPath, state.record, state.now, settings.lockWait, history ? &*history : nullptr));
    if (entered.alreadyRecorded) {
      errors.writeLine("harvane: session already recorded (slot " + std::to_string(entered.slot) + ")");
    }
    noteSpool(state, entered, settings.statsPath, errors);
    if (entered.history) noteHistory(state, *entered.history, history->path, settings.statsPath, errors);
  } catch (const stats::StatsBusy& e) {
    // The session waits in the node's spool for its next run; the run
    // itself has done its part.
    const std::string spool = stats::spoolPath(settings.statsPath, state.record.node);
    try {
      if (auto aside = stats::spoolSession(fs, spool, {state.record, static_cast<std::uint32_t>(state.now)})) {
        errors.writeLine("harvane: " + *aside);
        state.extensionFailed = true;
      }
    } catch (const platform::IoError& s) {
      throw RunError(std::string(e.what()) + "; " + s.message(), 1);
    }
    errors.writeLine("harvane: " + std::string(e.what()) + "; the session waits in " + spool + " for the next run");
  } catch (const stats::StatsError& e) {
    // The console writes the message's line end.
    throw RunError(e.what(), 1);
  }
  report::printReport(state.record, state.disconnect, out);
  if (recorded) {
    // Out before the displays and the hook, which may take their time: a
    // host that stops the run then still has the whole report. A failure
    // stays in the stream's error flag, and its reason here, for main.
    if (std::fflush(out) != 0) state.outputError = errno;
    // A session that waits in the spool is not in the file yet: its
    // displays, metrics and hook are the work of the run that enters it.
    try {
      const outputs::DisplaySource source{settings.statsPath, settings.lockWait, state.now,
                                          platform::utcOffsetAt(state.now), "node" + std::to_string(state.record.node)};
      for (const std::string& problem : makeOutputs(fs, extensions.extensions, source)) {
        errors.writeLine(problem);
        state.extensionFailed = true;
      }
      const HookSource hookSource{fs, settings.statsPath, state.record.node, settings.lockWait};
      if (!afterSession(extensions.extensions, hookSource, *recorded,
                        [&](const std::string& line) { errors.writeLine(line); })) {
        state.extensionFailed = true;
      }
    } catch (const std::exception& e) {
      // What no step could name itself (memory for its own message, say):
      // the session is recorded and reported all the same.
      errors.writeLine("harvane: the steps after the session stopped: " + reasonOf(e));
      state.extensionFailed = true;
    }
  }
}

}  // namespace

std::string Settings::harvaneTomlPath() const { return config::harvaneTomlPath(statsPath); }

void Console::writeLine(std::string_view text) {
  write(lines_ == Lines::Messages ? platform::shown(text) : std::string(text));
  std::fputc('\n', out_);
}

void Console::write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), out_); }

std::string timeText(std::time_t t) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  if (!platform::localTime(t, tm)) return "??? ??? ?? ??:??:?? ????\n";
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d\n", kDays[tm.tm_wday % 7],
                kMonths[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                tm.tm_year + 1900);
  return text;
}

int run(const Environment& env, std::time_t now, platform::FileSystem& fs, std::FILE* out, std::FILE* err,
        const Settings& settings) {
  RunState state;
  state.now = now;
  Console console(out);
  Console errors(err, Console::Lines::Messages);
  try {
    runStages(state, env, fs, console, errors, out, settings);
  } catch (const RunError& e) {
    // A message on standard output, where hosts read it: one line too.
    console.writeLine(platform::shown(e.what()));
    if (!e.detail().empty()) errors.writeLine("harvane: " + e.detail());
    return e.status();
  }
  // What came after the flush (a hook, above all) has set errno since.
  if (state.outputError != 0) errno = state.outputError;
  return state.extensionFailed ? kStatusExtensionFailed : 0;
}

}  // namespace harvane::driver
