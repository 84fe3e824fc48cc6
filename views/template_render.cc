#include "views/template_render.h"

#include <kainjow/mustache.hpp>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <regex>
#include <set>

#include "views/cp437.h"

namespace harvane::views {
namespace {

namespace mustache = kainjow::mustache;

// Text of the model as the output's encoding has it.
std::string encoded(const std::string& utf8, Encoding encoding) {
  switch (encoding) {
    case Encoding::Cp437: {
      std::string out = utf8ToCp437(utf8);
      std::replace_if(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
      return out;
    }
    // A path of the system's bytes is the only text that may not be UTF-8.
    case Encoding::Utf8: return validUtf8(utf8);
    case Encoding::Html: return mustache::html_escape(validUtf8(utf8));
  }
  return utf8;
}

mustache::data dataOf(const DisplayJson& j, Encoding encoding) {
  switch (j.type()) {
    case DisplayJson::value_t::object: {
      mustache::data out{mustache::data::type::object};
      for (const auto& [key, value] : j.items()) out[key] = dataOf(value, encoding);
      return out;
    }
    case DisplayJson::value_t::array: {
      // kainjow's push_back copies the whole subtree; its list is moved
      // into instead (the list is the data's own, never a const object).
      mustache::data out{mustache::data::type::list};
      auto& list = const_cast<mustache::list&>(out.list_value());
      list.reserve(j.size());
      for (const auto& value : j) list.push_back(dataOf(value, encoding));
      return out;
    }
    case DisplayJson::value_t::string: return mustache::data{encoded(j.get<std::string>(), encoding)};
    case DisplayJson::value_t::boolean: return mustache::data{j.get<bool>()};
    case DisplayJson::value_t::null: return mustache::data{false};
    default: return mustache::data{j.dump()};
  }
}

// The length of the character at `at` of rendered text: a byte in code page
// 437; a UTF-8 sequence otherwise, and in HTML an entity ("&lt;") too, so
// that a cut never leaves half of one behind.
std::size_t characterAt(const std::string& text, std::size_t at, Encoding encoding) {
  if (encoding == Encoding::Cp437) return 1;
  if (encoding == Encoding::Html && text[at] == '&') {
    std::size_t end = at + 1;
    while (end < text.size() && end - at <= 10 && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '#')) {
      ++end;
    }
    if (end < text.size() && text[end] == ';' && end > at + 1) return end + 1 - at;
  }
  std::size_t end = at + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return end - at;
}

// The text cut or padded with spaces to `width` characters, on the left
// for right alignment.
std::string fitted(std::string text, std::size_t width, bool right, Encoding encoding) {
  std::size_t at = 0;
  std::size_t w = 0;
  for (; at < text.size() && w < width; ++w) at += characterAt(text, at, encoding);
  text.erase(at);
  const std::string pad(width - w, ' ');
  return right ? pad + text : text + pad;
}

// {{#left.N}}...{{/left.N}} and {{#right.N}}...{{/right.N}}: what the
// section renders, in N columns, for the fixed columns of a screen.
mustache::data paddings(bool right, Encoding encoding) {
  mustache::data out{mustache::data::type::object};
  for (std::size_t width = 1; width <= 80; ++width) {
    out[std::to_string(width)] =
        mustache::data{mustache::lambda2{[=](const std::string& text, const mustache::renderer& render) {
              return fitted(render(text), width, right, encoding);
            }}};
  }
  return out;
}

[[noreturn]] void failAt(std::size_t offset, const std::string& message, std::string_view text,
                         const std::string& name) {
  offset = std::min(offset, text.size());
  const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
  throw TemplateError(name + ":" + std::to_string(line) + ": " + message);
}

// kainjow's messages end in " at OFFSET": told as a line of the template.
[[noreturn]] void fail(const std::string& message, std::string_view text, const std::string& name) {
  static const std::regex kAt("^(.*) at ([0-9]+)$");
  std::smatch m;
  if (std::regex_match(message, m, kAt)) failAt(std::stoul(m[2].str()), m[1].str(), text, name);
  throw TemplateError(name + ": " + message);
}

const unsigned char kPage[] = {
#include "harvane/page_template.inc"
};

// The top-level names that a template's tags start with ("callers" of
// {{callers.today.calls}}), or nothing when it may reach any: a tag of the
// context itself ({{.}}) or a change of delimiters hides what it names.
std::optional<std::set<std::string, std::less<>>> topNamesIn(std::string_view text) {
  // White space as kainjow trims it from a tag and its name.
  const auto space = [&](std::size_t at) { return std::isspace(static_cast<unsigned char>(text[at])) != 0; };
  std::set<std::string, std::less<>> names;
  for (std::size_t at = text.find("{{"); at != std::string_view::npos; at = text.find("{{", at)) {
    at += 2;
    while (at < text.size() && (text[at] == '{' || space(at))) ++at;
    if (at >= text.size()) break;
    const char sigil = text[at];
    if (sigil == '=') return std::nullopt;
    if (sigil == '!') continue;
    if (sigil == '#' || sigil == '^' || sigil == '/' || sigil == '&' || sigil == '>') ++at;
    while (at < text.size() && space(at)) ++at;
    std::size_t end = at;
    while (end < text.size() && text[end] != '}' && !space(end) && text[end] != '.') ++end;
    if (end == at) return std::nullopt;
    names.emplace(text.substr(at, end - at));
  }
  return names;
}

}  // namespace

// The model is handed over one top-level entry at a time, as the templates
// rendered so far have named them: a bulletin names a few of them, and
// turning the rest into kainjow's data would cost more than rendering it.
struct TemplateData::Made {
  const DisplayJson& model;
  Encoding encoding;
  mustache::data data{mustache::data::type::object};
  std::set<std::string, std::less<>> made;

  void hand(const std::string& key, const std::function<mustache::data()>& make) {
    if (made.insert(key).second) data[key] = make();
  }
  void prepareFor(std::string_view text) {
    const auto names = topNamesIn(text);
    const auto wanted = [&](std::string_view key) { return !names || names->count(key) != 0; };
    for (const auto& [key, value] : model.items()) {
      if (wanted(key)) hand(key, [&, &value = value] { return dataOf(value, encoding); });
    }
    if (wanted("left")) hand("left", [&] { return paddings(false, encoding); });
    if (wanted("right")) hand("right", [&] { return paddings(true, encoding); });
  }
};

TemplateData::TemplateData(const DisplayJson& model, Encoding encoding)
    : made_(std::make_unique<Made>(Made{model, encoding, {}, {}})) {}

TemplateData::~TemplateData() = default;
TemplateData::TemplateData(TemplateData&&) noexcept = default;
TemplateData& TemplateData::operator=(TemplateData&&) noexcept = default;

std::string renderTemplate(TemplateData& data, std::string_view text, const std::string& name) {
  if (data.made_->encoding != Encoding::Cp437) {
    if (const auto at = invalidUtf8At(text)) failAt(*at, "not UTF-8", text, name);
  }
  const std::string source(text);
  mustache::mustache tmpl{source};
  if (!tmpl.is_valid()) fail(tmpl.error_message(), text, name);
  data.made_->prepareFor(text);
  // The model's text is encoded, and escaped for HTML, before it goes in.
  tmpl.set_custom_escape([](const std::string& s) { return s; });
  std::string out = tmpl.render(data.made_->data);
  if (!tmpl.is_valid()) fail(tmpl.error_message(), text, name);
  return out;
}

std::string renderTemplate(const DisplayJson& model, std::string_view text, const std::string& name,
                           Encoding encoding) {
  TemplateData data(model, encoding);
  return renderTemplate(data, text, name);
}

std::string_view builtInPageTemplate() {
  return std::string_view(reinterpret_cast<const char*>(kPage), sizeof kPage);
}

}  // namespace harvane::views
