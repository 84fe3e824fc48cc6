// Command-line parsing shared by the tools: CLI11 reads the options, and
// what it refuses is said in the tools' own words, as usage errors.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <utility>
#include <vector>

namespace harvane::tools {

struct UsageError {
  std::string message;
};

// A tool's options, read by CLI11. Each tool prints its own --help, so
// CLI11's is left out; an option given twice takes its last value, as in
// GNU programs.
class Arguments {
 public:
  explicit Arguments(std::string program) : app_(std::move(program)) {
    app_.set_help_flag();
    app_.allow_extras();  // refused in parse(), in the tools' own words
  }

  // Where the tool adds its options.
  CLI::App& app() { return app_; }

  // Parses `args` (without the program's name) into the options added.
  void parse(const std::vector<std::string>& args) {
    for (CLI::Option* option : app_.get_options([](CLI::Option*) { return true; })) {
      option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
      app_.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
      // With the last value taken, only an option that needs a value and
      // comes last without one is refused so.
      std::string name = args.empty() ? "" : args.back().substr(0, args.back().find('='));
      const CLI::Option* option = name.empty() ? nullptr : app_.get_option_no_throw(name);
      throw UsageError{option != nullptr ? name + " needs a value" : e.what()};
    } catch (const CLI::ParseError& e) {
      throw UsageError{e.what()};
    }
    if (!app_.remaining().empty()) throw UsageError{"unknown argument '" + app_.remaining().front() + "'"};
  }

 private:
  CLI::App app_;
};

}  // namespace harvane::tools
