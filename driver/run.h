// One run of Harvane: configuration, the last session of the node's caller
// log, the statistics file, and the report.
#pragma once

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "session/login.h"
#include "record/session_record.h"
#include "session/trace.h"

namespace harvane::driver {

// The two environment variables the host sets for a run.
struct Environment {
  std::optional<std::string> pcbdat;
  std::optional<std::string> pcbnode;
};

// Everything one run knows, created once and handed to each stage.
struct RunState {
  record::SessionRecord record;
  record::DisconnectKind disconnect = 0;
  std::time_t now = 0;
  // Something that harvane.toml asks for failed, or the file itself is
  // wrong: a run that otherwise succeeds ends with kStatusExtensionFailed.
  bool extensionFailed = false;
  // Why the report could not be written out, as errno said, or 0.
  int outputError = 0;
};

// The session was recorded and reported, but something that harvane.toml
// asks for failed.
constexpr int kStatusExtensionFailed = 4;

// Where the statistics file is and how long a run waits for another node
// to release it.
struct Settings {
  std::string statsPath = "callerlog.dat";
  std::chrono::milliseconds lockWait{10000};

  // harvane.toml, in the directory of the statistics file.
  std::string harvaneTomlPath() const;
};

// The console of a run. Messages and the parse trace are built without
// their line ends; this is the one place that writes them and the line ends.
// (The report prints its own lines.) A console of messages writes each line
// as platform::shown gives it: whatever a path or a value in it holds, a
// message is one line and sends the terminal no control.
class Console final : public session::TraceSink {
 public:
  enum class Lines { AsTheyAre, Messages };
  explicit Console(std::FILE* out, Lines lines = Lines::AsTheyAre) : out_(out), lines_(lines) {}
  void writeLine(std::string_view text) override;
  void write(std::string_view text) override;

 private:
  std::FILE* out_;
  Lines lines_;
};

// An error that ends the run: the message to print, without its line end,
// and the exit status; and what the sysop needs beside it to mend the
// cause (a reason, a record's place), for standard error, where it leaves
// the printed message as hosts and scripts read it.
class RunError : public std::runtime_error {
 public:
  RunError(const std::string& message, int status, std::string detail = {})
      : std::runtime_error(message), status_(status), detail_(std::move(detail)) {}
  int status() const { return status_; }
  const std::string& detail() const { return detail_; }

 private:
  int status_;
  std::string detail_;
};

// The banner's time: local time as "Www Mmm dd hh:mm:ss yyyy\n".
std::string timeText(std::time_t t);

// Performs a whole run at time `now`, printing the trace and the report to
// `out` and notes for the sysop to `err`. Returns the exit status. `out` is
// flushed once a recorded session's report is complete, before anything
// that harvane.toml asks for; when that flush fails, errno on return is its
// error, as a caller that checks `out` then finds it.
int run(const Environment& env, std::time_t now, platform::FileSystem& fs, std::FILE* out, std::FILE* err,
        const Settings& settings = Settings());

}  // namespace harvane::driver
