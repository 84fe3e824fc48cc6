#include "driver/harvane_toml.h"

#include <algorithm>
#include <array>
#include <memory>

#include <toml++/toml.h>

namespace harvane::driver {
namespace {

// More than any sysop writes by hand: a larger file is not read at all.
constexpr std::size_t kMostBytes = 1 << 20;

std::string at(const std::string& name, const toml::source_region& where) {
  return name + ":" + std::to_string(where.begin.line) + ":" + std::to_string(where.begin.column) + ": ";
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

// A section: what it switches on, then its keys. A new section is one more
// row of kSections.
struct SectionRule {
  std::string_view name;
  void (*enable)(Extensions& into);
  std::vector<KeyRule> keys;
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

const std::array<SectionRule, 1> kSections = {{
    {"history", [](Extensions& e) { e.history.emplace(); },
     {{"file", true, [](const toml::node& v, Extensions& e) { return pathValue(v, e.history->file); }}}},
}};

// Checks one section and, when nothing in it is wrong, applies it.
void takeSection(const SectionRule& rule, const toml::node& node, const std::string& name, ExtensionsFile& out) {
  // Appended in place: g++ 12 at -O3 warns, wrongly, of overlapping copies in "[" + name.
  std::string section = "[";
  section.append(rule.name).append("]");
  const toml::table* table = node.as_table();
  if (!table) {
    out.problems.push_back(at(name, node.source()) + "'" + std::string(rule.name) + "' must be a section " + section +
                           ", not " + typeName(node.type()));
    return;
  }
  Extensions candidate = out.extensions;
  rule.enable(candidate);
  bool good = true;
  for (const auto& [key, value] : *table) {
    const std::string_view keyName = key.str();
    const auto known = std::find_if(rule.keys.begin(), rule.keys.end(), [&](const KeyRule& k) { return k.name == keyName; });
    if (known == rule.keys.end()) {
      out.problems.push_back(at(name, key.source()) + "unknown key '" + std::string(key.str()) + "' in " + section);
      good = false;
    } else if (auto wrong = known->take(value, candidate)) {
      out.problems.push_back(at(name, value.source()) + "'" + std::string(key.str()) + "' in " + section + " " + *wrong);
      good = false;
    }
  }
  for (const KeyRule& k : rule.keys) {
    if (k.required && !table->contains(k.name)) {
      out.problems.push_back(at(name, table->source()) + section + " needs '" + std::string(k.name) + "'");
      good = false;
    }
  }
  if (good) out.extensions = candidate;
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
    out.problems.push_back(at(name, e.source()) + std::string(e.description()));
    return out;
  }
  for (const auto& [key, value] : root) {
    const std::string_view keyName = key.str();
    const auto rule =
        std::find_if(kSections.begin(), kSections.end(), [&](const SectionRule& s) { return s.name == keyName; });
    if (rule != kSections.end()) {
      takeSection(*rule, value, name, out);
    } else if (value.is_table()) {
      out.problems.push_back(at(name, key.source()) + "unknown section [" + std::string(key.str()) + "]");
    } else {
      out.problems.push_back(at(name, key.source()) + "unknown key '" + std::string(key.str()) +
                             "' (settings go in their sections, such as [history])");
    }
  }
  return out;
}

ExtensionsFile readExtensions(platform::FileSystem& fs, const std::string& path) {
  const std::optional<std::uint64_t> size = fs.sizeOf(path);
  if (!size) return {};
  std::string text;
  try {
    std::unique_ptr<platform::File> file = fs.openShared(path);
    // As much as the file held, and one byte more to tell one that grew too
    // large since: a buffer of the largest size would cost a run more
    // than all the rest of harvane.toml.
    text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(*size, kMostBytes)) + 1);
    text.resize(file->read(text.data(), text.size()));
  } catch (const platform::IoError& e) {
    ExtensionsFile out;
    out.present = true;
    out.problems.push_back("harvane: " + e.path() + ": " + e.op() + " failed: " + e.reason());
    return out;
  }
  if (text.size() > kMostBytes) {
    ExtensionsFile out;
    out.present = true;
    out.problems.push_back(path + ":1:1: larger than 1 MiB; not read");
    return out;
  }
  return parseExtensions(text, path);
}

}  // namespace harvane::driver
