#include "driver/run.h"

#include <memory>

#include "callerlog/reader.h"
#include "driver/config.h"
#include "platform/clock.h"
#include "report/report.h"
#include "session/activity.h"
#include "stats/update.h"

namespace harvane::driver {
namespace {

// Hands the records of the session to the parsers, in file order.
class SessionParsers final : public callerlog::RecordSink {
 public:
  SessionParsers(RunState& state, platform::FileSystem& fs, std::FILE* out)
      : state_(state), fs_(fs), out_(out) {}

  void login(const session::Line& line) override {
    session::parseLoginLine(line, state_.record, out_);
  }
  void activity(session::Line& line) override {
    session::parseActivityLine(line, state_.record, fs_);
  }
  void logoff(const session::Line& line) override {
    session::parseLogoffLine(line, state_.record, state_.disconnect, out_);
  }

 private:
  RunState& state_;
  platform::FileSystem& fs_;
  std::FILE* out_;
};

void readSession(RunState& state, platform::FileSystem& fs, const std::string& logName,
                 std::FILE* out) {
  std::unique_ptr<platform::File> log;
  try {
    log = fs.openShared(logName);
  } catch (const platform::IoError&) {
    throw RunError("Can't open callerlog: " + logName + "\n", 1);
  }
  try {
    std::uint64_t start = callerlog::locateLastSession(*log);
    state.record.logStart = static_cast<std::uint32_t>(start);
    SessionParsers parsers(state, fs, out);
    std::uint64_t end = callerlog::readSessionRecords(*log, start, parsers);
    state.record.logEnd = static_cast<std::uint32_t>(end);
  } catch (const callerlog::ReadError& e) {
    throw RunError(e.what(), 1);
  } catch (const session::IllegalLoginLine& e) {
    throw RunError(std::string(e.what()) + "\n", 3);
  }
}

void runStages(RunState& state, const Environment& env, platform::FileSystem& fs, std::FILE* out,
               const Settings& settings) {
  std::fprintf(out, "Harvane started at %s\n", timeText(state.now).c_str());
  if (!env.pcbdat) throw RunError("Environment variable 'pcbdat' not set\n", 0);
  if (!env.pcbnode) throw RunError("Environment variable 'pcbnode' not set\n", 0);
  state.record.node = static_cast<std::int16_t>(session::readNumber(*env.pcbnode));

  std::string base = readCallerLogBase(fs, *env.pcbdat);
  std::string logName = base + std::to_string(state.record.node);
  readSession(state, fs, logName, out);
  try {
    stats::updateStatsFile(fs, settings.statsPath, state.record, state.now, settings.lockWait);
  } catch (const stats::StatsError& e) {
    throw RunError(std::string(e.what()) + "\n", 1);
  }
  report::printReport(state.record, state.disconnect, out);
}

}  // namespace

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

int run(const Environment& env, std::time_t now, platform::FileSystem& fs, std::FILE* out,
        const Settings& settings) {
  RunState state;
  state.now = now;
  try {
    runStages(state, env, fs, out, settings);
  } catch (const RunError& e) {
    std::fputs(e.what(), out);
    return e.status();
  }
  return 0;
}

}  // namespace harvane::driver
