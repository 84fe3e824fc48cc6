// What the sysop lets the bulletins and the page show, and how: the
// [show] section of harvane.toml (doc/harvane-toml.md), and what one
// bulletin may set for itself. Plain values, so that the configuration
// reader needs nothing of the views to fill them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harvane::views {

// How dates and times are written: strftime patterns, applied to the
// board's local time.
struct Formats {
  std::string date = "%Y-%m-%d";
  std::string time = "%H:%M";
};

struct ShowSettings {
  // Users whose sessions no bulletin or page shows, in UTF-8; compared
  // without regard to case with the names decoded from code page 437.
  std::vector<std::string> hideNames;
  // Sessions at or above this security level are not shown.
  std::optional<std::int32_t> hideSecurity;
  // A caller's consecutive sessions make one line of the last sessions.
  bool collapseRepeats = false;
  Formats formats;
  // The board's name, in UTF-8, for the page's title and the screens'.
  std::optional<std::string> boardName;
  // How many of the last sessions, and of the top callers of each list.
  std::size_t last = 15;
  std::size_t top = 10;
};

// What an output is made of: code page 437 for a board's screens, UTF-8
// text, or HTML (UTF-8, with everything from the files escaped).
enum class Encoding { Cp437, Utf8, Html };

// One output: [bulletin.NAME], or [page] (whose template may be left out:
// the page that Harvane carries is used).
struct OutputSettings {
  std::string name;  // "bulletin.NAME" or "page", as harvane.toml names it
  std::optional<std::string> templatePath;
  std::string outputPath;
  Encoding encoding = Encoding::Cp437;
  // The bulletin's own patterns, each in place of [show]'s.
  std::optional<std::string> dateFormat;
  std::optional<std::string> timeFormat;
};

}  // namespace harvane::views
