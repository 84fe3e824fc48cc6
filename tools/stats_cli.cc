#include "tools/stats_cli.h"

#include <optional>

#include "views/stats_view.h"

#ifndef HARVANE_VERSION
#define HARVANE_VERSION "unknown"
#endif

namespace harvane::tools {
namespace {

const char* const kUsage =
    "Usage: harvane-stats [--file PATH] [--last N] [--json | --csv] [--check] [--help] [--version]\n"
    "Shows the statistics file of Harvane (./callerlog.dat unless --file names another).\n"
    "\n"
    "  --file PATH  read PATH instead of ./callerlog.dat\n"
    "  --last N     show the last N sessions (default 20 in text, all in JSON and CSV)\n"
    "  --json       everything in the file as one JSON document\n"
    "  --csv        the sessions as CSV, one row each, with a header row\n"
    "  --check      report every problem of the file; status 1 when there is one\n"
    "  --help       show this text\n"
    "  --version    show the version\n";

struct Options {
  std::string path = "callerlog.dat";
  std::optional<std::size_t> last;
  enum class Form { Text, Json, Csv } form = Form::Text;
  bool check = false;
  bool help = false;
  bool version = false;
};

struct UsageError {
  std::string message;
};

std::size_t count(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) {
    throw UsageError{"--last needs a number of sessions, not '" + text + "'"};
  }
  return std::stoul(text);
}

Options parse(const std::vector<std::string>& args) {
  Options o;
  bool formChosen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 == args.size()) throw UsageError{a + " needs a value"};
      return args[++i];
    };
    if (a == "--file") {
      o.path = value();
    } else if (a == "--last") {
      o.last = count(value());
    } else if (a == "--json" || a == "--csv") {
      if (formChosen) throw UsageError{"--json and --csv exclude each other"};
      formChosen = true;
      o.form = a == "--json" ? Options::Form::Json : Options::Form::Csv;
    } else if (a == "--check") {
      o.check = true;
    } else if (a == "--help") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else {
      throw UsageError{"unknown argument '" + a + "'"};
    }
  }
  if (o.check && (formChosen || o.last)) throw UsageError{"--check takes no other output option"};
  return o;
}

}  // namespace

int statsMain(const std::vector<std::string>& args, platform::FileSystem& fs, std::FILE* out, std::FILE* err,
              std::chrono::milliseconds wait) {
  Options o;
  try {
    o = parse(args);
  } catch (const UsageError& e) {
    std::fprintf(err, "harvane-stats: %s\nTry 'harvane-stats --help'.\n", e.message.c_str());
    return 2;
  }
  if (o.help) {
    std::fputs(kUsage, out);
    return 0;
  }
  if (o.version) {
    std::fprintf(out, "harvane-stats %s\n", HARVANE_VERSION);
    return 0;
  }
  try {
    stats::StatsFile file = stats::loadStatsFile(fs, o.path, wait);
    if (o.check) {
      std::vector<std::string> problems = views::checkStatsFile(file);
      for (const auto& p : problems) std::fprintf(out, "%s: %s\n", o.path.c_str(), p.c_str());
      if (problems.empty()) std::fprintf(out, "%s: no problems found\n", o.path.c_str());
      return problems.empty() ? 0 : 1;
    }
    switch (o.form) {
      case Options::Form::Text: views::writeText(file, o.last.value_or(20), out); break;
      case Options::Form::Json: views::writeJson(file, o.last, out); break;
      case Options::Form::Csv: views::writeCsv(file, o.last, out); break;
    }
  } catch (const stats::StatsError& e) {
    std::fprintf(err, "harvane-stats: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace harvane::tools
