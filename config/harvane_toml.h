// harvane.toml: what the sysop asks a run to do beyond recording and
// reporting the session. Optional, beside callerlog.dat; read before the
// update, without any lock. Documented in doc/harvane-toml.md.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "views/show_settings.h"

namespace harvane::config {

// [history]: keep every session in the history file (doc/history.md).
struct HistorySettings {
  std::string file;  // as written: relative to the current directory, or absolute
};

// [hook]: a command run after each session this run enters (doc/hooks.md).
struct HookSettings {
  std::vector<std::string> command;  // the program and its arguments, as written
  int timeoutSeconds = kDefaultHookTimeout;
  static constexpr int kDefaultHookTimeout = 10;
  static constexpr int kMostHookTimeout = 3600;
};

// [metrics]: a Prometheus text file replaced after every session (doc/metrics.md).
struct MetricsSettings {
  std::string file;  // as written, as [history]'s
};

// What makes an output's file: the one renderer of the bulletins and the
// page, from a template (outputs/displays.h), or the metrics text.
enum class OutputKind { Display, Metrics };

// A file that a run writes after the update.
struct Output {
  OutputKind kind;
  std::string section;  // as harvane.toml names it: "bulletin.NAME", "page", "metrics"
  std::string path;
  const views::OutputSettings* display = nullptr;  // what a Display is made of
};

// What the file switches on; a section left out, or one with a problem,
// switches nothing on.
struct Extensions {
  std::optional<HistorySettings> history;
  std::optional<HookSettings> hook;
  std::optional<MetricsSettings> metrics;
  // [board] name: the board's name on the screens and the page, which
  // [show] board-name, its older spelling, gives as well.
  std::optional<std::string> boardName;
  // [show]: what the bulletins and the page leave out, and how they write
  // dates and times; its defaults when the section is left out.
  views::ShowSettings show;
  // [bulletin.NAME] tables, in the file's order, and [page].
  std::vector<views::OutputSettings> bulletins;
  std::optional<views::OutputSettings> page;

  // Every file a run writes, in the order it writes them: each bulletin in
  // the file's order, the page, the metrics file. Valid while these
  // settings are left as they are.
  std::vector<Output> outputs() const;
  // Leaves out each output whose flag, in the order of outputs(), is false.
  void keepOutputs(const std::vector<bool>& kept);
};

struct ExtensionsFile {
  bool present = false;
  Extensions extensions;
  // One line each, without its line end: "PATH:LINE:COLUMN: what is wrong"
  // for the file's text, "harvane: PATH: op failed: reason" when it cannot
  // be read. A file that is not TOML configures nothing; one that is keeps
  // every section without a problem.
  std::vector<std::string> problems;
  // [show] is there but has a problem. The bulletins and the page are then
  // left out, each with a line in `withheld` ("harvane: OUTPUT: not
  // written: ..."): made without it, they would show the names and the
  // sessions the sysop meant to hide.
  bool showRefused = false;
  // The file is there but none of it could be taken (it cannot be read, is
  // too large, or is not TOML): a run makes nothing of it, and what its
  // [show] would hide is not known.
  bool unread = false;
  std::vector<std::string> withheld;
};

// Every section the reader takes ("bulletin.NAME" for a section of its own
// for each NAME), in the order of the rows, with its keys: what
// doc/harvane-toml.md and harvane.toml(5) must list.
std::vector<std::pair<std::string, std::vector<std::string>>> everySection();

// The text of a harvane.toml, named `name` in the problems.
ExtensionsFile parseExtensions(std::string_view text, const std::string& name);

// harvane.toml, in the directory of the statistics file `statsPath`.
std::string harvaneTomlPath(const std::string& statsPath);

// Reads `path`. A path that names nothing (no file, and no symbolic link
// either) is no harvane.toml: nothing is configured and nothing is wrong. Only a
// regular file is opened, so that nothing there makes the open block.
ExtensionsFile readExtensions(platform::FileSystem& fs, const std::string& path);

}  // namespace harvane::config
