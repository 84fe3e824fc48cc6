#include "config/harvane_toml.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <toml++/toml.h>

#include "platform/shown.h"

namespace harvane::config {
namespace {

// More than any sysop writes by hand: a larger file is not read at all.
constexpr std::size_t kMostBytes = 1 << 20;

std::string at(const std::string& name, const toml::source_region& where) {
  return name + ":" + std::to_string(where.begin.line) + ":" + std::to_string(where.begin.column) + ": ";
}

// A name as the file spells it, shown so that its problem stays on one line
// and sends a terminal no control: a quoted key may hold any character.
using platform::shown;

// A table's entries in the order the file writes them, where toml++ keeps
// them sorted by key: bulletins are made, and problems told, in that order.
std::vector<std::pair<const toml::key*, const toml::node*>> inFileOrder(const toml::table& table) {
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (const auto& [key, value] : table) entries.emplace_back(&key, &value);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first->source().begin < b.first->source().begin; });
  return entries;
}

const char* typeName(toml::node_type type) {
  switch (type) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a number";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date and time";
    case toml::node_type::none: break;
  }
  return "nothing";
}

// Takes a key's value into the settings, or says what is wrong with it
// (after "'KEY' in [SECTION] "), leaving the settings as they were.
using Take = std::optional<std::string> (*)(const toml::node& value, Extensions& into);

struct KeyRule {
  std::string_view name;
  bool required;
  Take take;
};

using Kept = std::vector<bool>::const_iterator;

// A section: what it switches on (given the section's name), its keys, and
// for a section that writes files, what makes them, the files in the order
// a run writes them, and the leaving out of some (a flag each, in that
// order, taken from `kept`). A new section is one more row of kSections.
struct SectionRule {
  std::string_view name;
  bool named;  // a section [NAME.X] for each X, as [bulletin.X]
  void (*enable)(Extensions& into, std::string_view section);
  std::vector<KeyRule> keys;
  OutputKind writes = OutputKind::Display;
  void (*outputsOf)(const Extensions& e, OutputKind kind, std::vector<Output>& into) = nullptr;
  void (*keep)(Extensions& e, Kept& kept) = nullptr;
};

// A path that the system can be given: a string, neither empty nor holding
// a NUL character (which would cut it short).
std::optional<std::string> pathValue(const toml::node& value, std::string& into) {
  const auto* text = value.as_string();
  if (!text) return std::string("must be a string (a path), not ") + typeName(value.type());
  const std::string& path = text->get();
  if (path.empty()) return std::string("must not be empty");
  if (path.find('\0') != std::string::npos) return std::string("must not hold a NUL character");
  into = path;
  return std::nullopt;
}

// The program and its arguments: strings, the first a path, given to the
// system as they stand.
std::optional<std::string> commandValue(const toml::node& value, std::vector<std::string>& into) {
  const auto* array = value.as_array();
  if (!array) return std::string("must be an array of strings (the program and its arguments), not ") +
                     typeName(value.type());
  if (array->empty()) return std::string("must name at least the program");
  std::vector<std::string> command;
  for (const toml::node& item : *array) {
    const auto* text = item.as_string();
    if (!text) return std::string("must hold only strings, not ") + typeName(item.type());
    if (text->get().find('\0') != std::string::npos) return std::string("must not hold a NUL character");
    command.push_back(text->get());
  }
  if (command.front().empty()) return std::string("must not name an empty program");
  into = std::move(command);
  return std::nullopt;
}

std::optional<std::string> secondsValue(const toml::node& value, int most, int& into) {
  const auto* number = value.as_integer();
  const std::string range = "a whole number of seconds from 1 to " + std::to_string(most);
  if (!number) return "must be " + range + ", not " + typeName(value.type());
  if (number->get() < 1 || number->get() > most) return "must be " + range;
  into = static_cast<int>(number->get());
  return std::nullopt;
}

// An integer from `low` to `high`.
template <class T>
std::optional<std::string> integerValue(const toml::node& value, std::int64_t low, std::int64_t high, T& into) {
  const auto* number = value.as_integer();
  if (!number) return std::string("must be an integer, not ") + typeName(value.type());
  if (number->get() < low || number->get() > high) {
    return "must be from " + std::to_string(low) + " to " + std::to_string(high);
  }
  into = static_cast<T>(number->get());
  return std::nullopt;
}

// A strftime pattern: a string, not empty, of conversions strftime has.
std::optional<std::string> patternValue(const toml::node& value, std::optional<std::string>& into) {
  const auto* text = value.as_string();
  if (!text) return std::string("must be a string (a strftime pattern), not ") + typeName(value.type());
  if (text->get().empty()) return std::string("must not be empty");
  // A conversion that strftime does not know is printed as it stands, or not
  // at all, depending on the C library: refused here, where it is written.
  const std::string& pattern = text->get();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    std::size_t c = i + 1;
    if (c < pattern.size() && (pattern[c] == 'E' || pattern[c] == 'O')) ++c;
    if (c >= pattern.size()) return std::string("ends in a '%' that begins no conversion (write %% for a % sign)");
    if (std::string_view("aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ%").find(pattern[c]) == std::string_view::npos) {
      return "has " + pattern.substr(i, c + 1 - i) +
             ", which is no conversion of a strftime pattern (such as %Y %m %d %H %M; %% for a % sign)";
    }
    i = c;
  }
  into = pattern;
  return std::nullopt;
}

std::optional<std::string> namesValue(const toml::node& value, std::vector<std::string>& into) {
  const auto* array = value.as_array();
  if (!array) return std::string("must be an array of names, not ") + typeName(value.type());
  std::vector<std::string> names;
  for (const toml::node& name : *array) {
    if (!name.is_string()) return std::string("must hold names (strings), not ") + typeName(name.type());
    names.push_back(name.as_string()->get());
  }
  into = names;
  return std::nullopt;
}

std::optional<std::string> encodingValue(const toml::node& value, views::Encoding& into) {
  static const std::pair<const char*, views::Encoding> kEncodings[] = {
      {"cp437", views::Encoding::Cp437}, {"utf-8", views::Encoding::Utf8}, {"html", views::Encoding::Html}};
  const auto* text = value.as_string();
  for (const auto& [name, encoding] : kEncodings) {
    if (text && text->get() == name) {
      into = encoding;
      return std::nullopt;
    }
  }
  return std::string("must be \"cp437\", \"utf-8\" or \"html\"");
}

// The board's name: a title line of a screen has room for 60 columns, and
// a control character would be an escape sequence on the screen.
std::optional<std::string> boardNameValue(const toml::node& value, std::optional<std::string>& into) {
  if (!value.is_string()) return std::string("must be a string, not ") + typeName(value.type());
  const std::string& name = value.as_string()->get();
  if (name.empty()) return std::string("must not be empty");
  std::size_t characters = 0;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return std::string("must not hold control characters");
    if ((b & 0xC0) != 0x80) ++characters;
  }
  if (characters > 60) return std::string("must be at most 60 characters long");
  into = name;
  return std::nullopt;
}

// The keys that every output may have.
views::OutputSettings& lastBulletin(Extensions& e) { return e.bulletins.back(); }
views::OutputSettings& thePage(Extensions& e) { return *e.page; }

template <views::OutputSettings& (*Of)(Extensions&)>
std::vector<KeyRule> keysOfOutput(bool templateRequired) {
  return {
      {"template", templateRequired,
       [](const toml::node& v, Extensions& e) { return pathValue(v, Of(e).templatePath.emplace()); }},
      {"output", true, [](const toml::node& v, Extensions& e) { return pathValue(v, Of(e).outputPath); }},
      {"date-format", false, [](const toml::node& v, Extensions& e) { return patternValue(v, Of(e).dateFormat); }},
      {"time-format", false, [](const toml::node& v, Extensions& e) { return patternValue(v, Of(e).timeFormat); }},
  };
}

std::optional<std::string> formatValue(const toml::node& value, std::string& into) {
  std::optional<std::string> pattern;
  if (auto wrong = patternValue(value, pattern)) return wrong;
  into = *pattern;
  return std::nullopt;
}

std::vector<KeyRule> bulletinKeys() {
  std::vector<KeyRule> keys = keysOfOutput<lastBulletin>(true);
  keys.push_back({"encoding", false,
                  [](const toml::node& v, Extensions& e) { return encodingValue(v, lastBulletin(e).encoding); }});
  return keys;
}

// In the order a run writes their files.
const std::vector<SectionRule> kSections = {
    {"bulletin", true, [](Extensions& e, std::string_view section) { e.bulletins.emplace_back().name = section; },
     bulletinKeys(), OutputKind::Display,
     [](const Extensions& e, OutputKind kind, std::vector<Output>& into) {
       for (const auto& b : e.bulletins) into.push_back({kind, b.name, b.outputPath, &b});
     },
     [](Extensions& e, Kept& kept) {
       std::vector<views::OutputSettings> bulletins;
       for (auto& b : e.bulletins) {
         if (*kept++) bulletins.push_back(std::move(b));
       }
       e.bulletins = std::move(bulletins);
     }},
    {"page", false,
     [](Extensions& e, std::string_view section) {
       e.page.emplace();
       e.page->name = section;
       e.page->encoding = views::Encoding::Html;
     },
     keysOfOutput<thePage>(false), OutputKind::Display,
     [](const Extensions& e, OutputKind kind, std::vector<Output>& into) {
       if (e.page) into.push_back({kind, e.page->name, e.page->outputPath, &*e.page});
     },
     [](Extensions& e, Kept& kept) {
       if (e.page && !*kept++) e.page.reset();
     }},
    {"metrics", false, [](Extensions& e, std::string_view) { e.metrics.emplace(); },
     {{"file", true, [](const toml::node& v, Extensions& e) { return pathValue(v, e.metrics->file); }}},
     OutputKind::Metrics,
     [](const Extensions& e, OutputKind kind, std::vector<Output>& into) {
       if (e.metrics) into.push_back({kind, "metrics", e.metrics->file});
     },
     [](Extensions& e, Kept& kept) {
       if (e.metrics && !*kept++) e.metrics.reset();
     }},
    {"history", false, [](Extensions& e, std::string_view) { e.history.emplace(); },
     {{"file", true, [](const toml::node& v, Extensions& e) { return pathValue(v, e.history->file); }}}},
    {"board", false, [](Extensions&, std::string_view) {},
     {{"name", true, [](const toml::node& v, Extensions& e) { return boardNameValue(v, e.boardName); }}}},
    {"hook", false, [](Extensions& e, std::string_view) { e.hook.emplace(); },
     {{"command", true, [](const toml::node& v, Extensions& e) { return commandValue(v, e.hook->command); }},
      {"timeout", false,
       [](const toml::node& v, Extensions& e) {
         return secondsValue(v, HookSettings::kMostHookTimeout, e.hook->timeoutSeconds);
       }}}},
    {"show", false, [](Extensions& e, std::string_view) { e.show = {}; },
     {{"hide-names", false, [](const toml::node& v, Extensions& e) { return namesValue(v, e.show.hideNames); }},
      {"hide-security", false,
       [](const toml::node& v, Extensions& e) { return integerValue(v, -32768, 32767, e.show.hideSecurity.emplace()); }},
      {"collapse-repeats", false,
       [](const toml::node& v, Extensions& e) -> std::optional<std::string> {
         if (!v.is_boolean()) return std::string("must be true or false, not ") + typeName(v.type());
         e.show.collapseRepeats = v.as_boolean()->get();
         return std::nullopt;
       }},
      // The older spelling of [board] name, kept for the files written with it.
      {"board-name", false, [](const toml::node& v, Extensions& e) { return boardNameValue(v, e.show.boardName); }},
      {"date-format", false, [](const toml::node& v, Extensions& e) { return formatValue(v, e.show.formats.date); }},
      {"time-format", false, [](const toml::node& v, Extensions& e) { return formatValue(v, e.show.formats.time); }},
      {"last", false, [](const toml::node& v, Extensions& e) { return integerValue(v, 1, 1000, e.show.last); }},
      {"top", false, [](const toml::node& v, Extensions& e) { return integerValue(v, 1, 1000, e.show.top); }}}},
};

// Checks one section and, when nothing in it is wrong, applies it; says
// whether it did.
bool takeSection(const SectionRule& rule, const toml::node& node, const std::string& name, ExtensionsFile& out) {
  // Appended in place: g++ 12 at -O3 warns, wrongly, of overlapping copies in "[" + name.
  std::string section = "[";
  section.append(rule.name).append("]");
  const toml::table* table = node.as_table();
  if (!table) {
    out.problems.push_back(at(name, node.source()) + "'" + std::string(rule.name) + "' must be a section " + section +
                           ", not " + typeName(node.type()));
    return false;
  }
  // The bulletins are moved into the candidate, not copied: a copy for
  // each section made a file of many bulletins cost their square. A
  // section adds at most the one bulletin that a problem takes back out.
  std::vector<views::OutputSettings> bulletins = std::move(out.extensions.bulletins);
  out.extensions.bulletins.clear();
  Extensions candidate = out.extensions;
  candidate.bulletins = std::move(bulletins);
  const std::size_t bulletinsBefore = candidate.bulletins.size();
  rule.enable(candidate, rule.name);
  bool good = true;
  for (const auto& [key, value] : inFileOrder(*table)) {
    const std::string_view keyName = key->str();
    const auto known = std::find_if(rule.keys.begin(), rule.keys.end(), [&](const KeyRule& k) { return k.name == keyName; });
    if (known == rule.keys.end()) {
      out.problems.push_back(at(name, key->source()) + "unknown key '" + shown(keyName) + "' in " + section);
      good = false;
    } else if (auto wrong = known->take(*value, candidate)) {
      out.problems.push_back(at(name, value->source()) + "'" + std::string(keyName) + "' in " + section + " " + *wrong);
      good = false;
    }
  }
  for (const KeyRule& k : rule.keys) {
    if (k.required && !table->contains(k.name)) {
      out.problems.push_back(at(name, table->source()) + section + " needs '" + std::string(k.name) + "'");
      good = false;
    }
  }
  if (good) {
    out.extensions = std::move(candidate);
  } else {
    candidate.bulletins.erase(candidate.bulletins.begin() + static_cast<std::ptrdiff_t>(bulletinsBefore),
                              candidate.bulletins.end());
    out.extensions.bulletins = std::move(candidate.bulletins);
  }
  return good;
}

// [board] name, or its older spelling [show] board-name, names the board
// on the screens and the page. Given both, and not the same, neither is
// taken for the other without a word: [board]'s is used, and both are named.
void takeBoardName(const toml::table& root, const std::string& name, ExtensionsFile& out) {
  Extensions& e = out.extensions;
  if (!e.boardName) return;
  if (e.show.boardName && *e.show.boardName != *e.boardName) {
    const toml::node& board = *root["board"]["name"].node();
    const toml::node& show = *root["show"]["board-name"].node();
    out.problems.push_back(at(name, board.source()) + "'name' in [board] is \"" + shown(*e.boardName) +
                           "\", but 'board-name' in [show] (line " + std::to_string(show.source().begin.line) +
                           ") is \"" + shown(*e.show.boardName) +
                           "\": [board]'s is used; keep one of them (board-name is its older spelling)");
  }
  e.show.boardName = e.boardName;
}

}  // namespace

ExtensionsFile parseExtensions(std::string_view text, const std::string& name) {
  ExtensionsFile out;
  out.present = true;
  toml::table root;
  try {
    root = toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    // The parser stops at its first error: nothing after it can be trusted.
    std::string problem = at(name, e.source()) + std::string(e.description());
    // Its words for a bare word where a value belongs.
    if (e.description().find("could not determine value type") != std::string_view::npos) {
      problem += " (a text is written in double quotes: key = \"text\")";
    }
    out.problems.push_back(problem);
    out.unread = true;
    return out;
  }
  for (const auto& [key, value] : inFileOrder(root)) {
    const std::string_view keyName = key->str();
    const auto rule =
        std::find_if(kSections.begin(), kSections.end(), [&](const SectionRule& s) { return s.name == keyName; });
    if (rule != kSections.end() && !rule->named) {
      if (!takeSection(*rule, *value, name, out) && rule->name == "show") out.showRefused = true;
    } else if (rule != kSections.end() && value->is_table()) {
      for (const auto& [entry, table] : inFileOrder(*value->as_table())) {
        const std::string section = std::string(rule->name) + "." + shown(entry->str());
        SectionRule named = *rule;
        named.name = section;
        takeSection(named, *table, name, out);
      }
    } else if (keyName == "bulletin") {
      // [[bulletin]] makes an array of tables, which gives a bulletin no name.
      out.problems.push_back(at(name, key->source()) + "each bulletin is a section of its own, [bulletin.NAME] " +
                             "with a NAME for it, not " +
                             (value->is_array() ? "[[bulletin]]" : std::string("a key 'bulletin'")));
    } else if (value->is_table()) {
      out.problems.push_back(at(name, key->source()) + "unknown section [" + shown(keyName) + "]");
    } else {
      out.problems.push_back(at(name, key->source()) + "unknown key '" + shown(keyName) +
                             "' (settings go in their sections, such as [history])");
    }
  }
  takeBoardName(root, name, out);
  if (out.showRefused) {
    std::vector<bool> kept;
    for (const Output& o : out.extensions.outputs()) {
      kept.push_back(o.kind != OutputKind::Display);
      if (!kept.back()) {
        out.withheld.push_back("harvane: " + o.path + ": not written: [show] has a problem, and what it hides would be shown");
      }
    }
    out.extensions.keepOutputs(kept);
  }
  return out;
}

std::vector<std::pair<std::string, std::vector<std::string>>> everySection() {
  std::vector<std::pair<std::string, std::vector<std::string>>> all;
  for (const SectionRule& s : kSections) {
    auto& [name, keys] = all.emplace_back(std::string(s.name) + (s.named ? ".NAME" : ""), std::vector<std::string>{});
    for (const KeyRule& k : s.keys) keys.emplace_back(k.name);
  }
  return all;
}

std::vector<Output> Extensions::outputs() const {
  std::vector<Output> all;
  for (const SectionRule& s : kSections) {
    if (s.outputsOf) s.outputsOf(*this, s.writes, all);
  }
  return all;
}

void Extensions::keepOutputs(const std::vector<bool>& kept) {
  Kept flag = kept.begin();
  for (const SectionRule& s : kSections) {
    if (s.keep) s.keep(*this, flag);
  }
}

std::string harvaneTomlPath(const std::string& statsPath) {
  const auto slash = statsPath.find_last_of(platform::kDirectorySeparators);
  return slash == std::string::npos ? "harvane.toml" : statsPath.substr(0, slash + 1) + "harvane.toml";
}

ExtensionsFile readExtensions(platform::FileSystem& fs, const std::string& path) {
  // A link that leads nowhere fails to open below, and is named.
  if (!fs.identify(path, platform::LastLink::Keep)) return {};
  std::string text;
  try {
    std::unique_ptr<platform::File> file = fs.openShared(path);
    text = platform::readAtMost(*file, kMostBytes);
  } catch (const platform::IoError& e) {
    ExtensionsFile out;
    out.present = true;
    out.unread = true;
    out.problems.push_back("harvane: " + e.message());
    return out;
  }
  if (text.size() > kMostBytes) {
    ExtensionsFile out;
    out.present = true;
    out.unread = true;
    out.problems.push_back(path + ":1:1: larger than 1 MiB; not read");
    return out;
  }
  return parseExtensions(text, path);
}

}  // namespace harvane::config
