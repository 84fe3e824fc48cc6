#include "tools/stats_cli.h"

#include <optional>

#include "harvane/about.h"
#include "tools/cli.h"
#include "views/stats_view.h"

namespace harvane::tools {
namespace {

const char* const kUsage =
    "Usage: harvane-stats [--file PATH] [--last N] [--json | --csv] [--check] [--help] [--version]\n"
    "Shows the statistics file of Harvane (./callerlog.dat unless --file names another).\n"
    "\n"
    "  --file PATH    read PATH instead of ./callerlog.dat\n"
    "  --last N       show the last N sessions (default 20 in text, all in JSON and CSV)\n"
    "  --json         everything in the file as one JSON document\n"
    "  --csv          the sessions as CSV, one row each, with a header row\n"
    "  --check        report every problem of the file; status 1 when there is one\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "An option's value may follow it (--last 5) or be joined to it with '=' (--last=5).\n"
    "Exit status: 0 when all is well, 1 when the file cannot be read or --check finds\n"
    "a problem, 2 for a usage error.\n";

struct Options {
  std::string path = "callerlog.dat";
  std::optional<std::size_t> last;
  enum class Form { Text, Json, Csv } form = Form::Text;
  bool check = false;
  bool help = false;
  bool version = false;
};

std::size_t count(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) {
    throw UsageError{"--last needs a number of sessions, not '" + text + "'"};
  }
  return std::stoul(text);
}

Options parse(const std::vector<std::string>& args) {
  Options o;
  Arguments arguments("harvane-stats");
  CLI::App& app = arguments.app();
  std::string last;
  bool json = false;
  bool csv = false;
  app.add_option("--file", o.path);
  auto* lastOption = app.add_option("--last", last);
  app.add_flag("--json", json);
  app.add_flag("--csv", csv);
  app.add_flag("--check", o.check);
  app.add_flag("-h,--help", o.help);
  app.add_flag("-V,--version", o.version);
  arguments.parse(args);
  if (json && csv) throw UsageError{"--json and --csv exclude each other"};
  if (json) o.form = Options::Form::Json;
  if (csv) o.form = Options::Form::Csv;
  if (lastOption->count() > 0) o.last = count(last);
  if (o.check && (json || csv || o.last)) throw UsageError{"--check takes no other output option"};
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
    std::fputs((kUsage + about::bugsText()).c_str(), out);
    return 0;
  }
  if (o.version) {
    std::fputs(about::versionText("harvane-stats").c_str(), out);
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
