#include "views/template_render.h"

#include <kainjow/mustache.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <regex>
#include <vector>

#include "views/cp437.h"

namespace harvane::views {
namespace {

namespace mustache = kainjow::mustache;

// kainjow's parser compares the template with its delimiter and with each
// kind of white space at every byte, each time a call of memcmp for one or
// two bytes, which made most of the cost of parsing. The parser is handed
// its text as a string whose comparison is written in line; it is
// std::string in all else.
struct ParsedTraits : std::char_traits<char> {
  static constexpr int compare(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
    return 0;
  }
};

struct ParsedText : std::basic_string<char, ParsedTraits> {
  using Base = std::basic_string<char, ParsedTraits>;
  using Base::Base;
  ParsedText() = default;
  ParsedText(const Base& b) : Base(b) {}
  ParsedText(Base&& b) : Base(std::move(b)) {}
  // The parser's messages are made in a std::ostringstream.
  ParsedText& assign(const std::string& s) {
    Base::assign(s.data(), s.size());
    return *this;
  }
  using Base::assign;
  std::string_view view() const { return {data(), size()}; }
};

// The parser writes tag names into its messages.
std::ostream& operator<<(std::ostream& out, const ParsedText& text) {
  return out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The parser needs a context only to hold; it never looks anything up.
struct NoData : mustache::basic_context<ParsedText> {
  void push(const mustache::basic_data<ParsedText>*) override {}
  void pop() override {}
  const mustache::basic_data<ParsedText>* get(const ParsedText&) const override { return nullptr; }
  const mustache::basic_data<ParsedText>* get_partial(const ParsedText&) const override { return nullptr; }
};

using Component = mustache::component<ParsedText>;

// The widths of {{#left.N}}, {{#right.N}} and {{#centre.N}}.
constexpr std::size_t kMostColumns = 80;

// How deep sections may nest. Real templates nest a few deep; the parser
// keeps the text of every section, so a template of nested sections costs
// memory that grows with the square of its size.
constexpr std::size_t kMostNesting = 16;

// How long a name in a tag may be: each turn of a section looks its names
// up anew, and a lookup costs as much as the name is long.
constexpr std::size_t kMostNameBytes = 128;

// The budget of one rendering, far beyond what the shipped templates make of
// a full model (1000 last sessions and top callers): the text it makes (the
// output, and what a column section renders before it is cut), and its steps
// (a tag, a piece of text, a turn of a list section). What a template costs
// is the product of its nested lists: ten nested {{#hours}} would be 24^10
// turns.
constexpr std::size_t kMostTextBytes = 16 << 20;
constexpr std::size_t kMostSteps = 1'000'000;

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

enum class Align { Left, Right, Centre };

// The text cut or padded with spaces to `width` characters: on the right
// for left alignment, on the left for right alignment, and on both for a
// centred title, half each (the odd space on the right), from the width
// of the text as it is made, whatever a date in it comes to.
std::string fitted(std::string text, std::size_t width, Align align, Encoding encoding) {
  std::size_t at = 0;
  std::size_t w = 0;
  for (; at < text.size() && w < width; ++w) at += characterAt(text, at, encoding);
  text.erase(at);
  const std::size_t before = align == Align::Right ? width - w : align == Align::Centre ? (width - w) / 2 : 0;
  return std::string(before, ' ') + text + std::string(width - w - before, ' ');
}

// {{#left.N}}...{{/left.N}}, {{#right.N}}...{{/right.N}} and
// {{#centre.N}}...{{/centre.N}}: what the section renders, in N columns,
// for the fixed columns of a screen. "left", "right" and "centre" stand
// beside the model's own names at its top, each an object of the widths 1
// to kMostColumns; the renderer knows a width by what it is, never by
// anything in the data, so nothing of the data is ever code.
struct Column {
  std::size_t width;
  Align align;
};

std::optional<Align> columnsNamed(std::string_view key) {
  if (key == "left") return Align::Left;
  if (key == "right") return Align::Right;
  if (key == "centre") return Align::Centre;
  return std::nullopt;
}

// A width as the object of widths names it: "1" to "80", no leading zero.
std::optional<std::size_t> widthNamed(std::string_view key) {
  if (key.empty() || key.size() > 2 || key[0] == '0') return std::nullopt;
  std::size_t width = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    width = width * 10 + static_cast<std::size_t>(c - '0');
  }
  if (width > kMostColumns) return std::nullopt;
  return width;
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

// `text` without the white space at either end, as kainjow's trim takes
// it off (std::isspace).
std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// kainjow's parser's reading of a tag that sets the delimiters
// ("=<% %>="), as its own is not public; false when it is not one.
bool delimitersOf(const std::string& tag, std::string& begin, std::string& end) {
  if (tag.size() < 5 || tag.back() != '=') return false;
  const std::string inner = mustache::trim(tag.substr(1, tag.size() - 2));
  const auto space = inner.find(' ');
  if (space == std::string::npos) return false;
  const std::string b = inner.substr(0, space);
  const std::string e = inner.substr(inner.find_first_not_of(' ', space + 1));
  const auto valid = [](const std::string& d) {
    return std::none_of(d.begin(), d.end(), [](char c) { return c == '=' || std::isspace(static_cast<unsigned char>(c)); });
  };
  if (!valid(b) || !valid(e)) return false;
  begin = b;
  end = e;
  return true;
}

// Each tag of `text` as kainjow's parser will find it (its delimiters and
// its changes of them): visit(at, contents, unescaped) with the tag's
// offset and its contents, trimmed. Ends where the parser would refuse the
// text (a tag not closed, delimiters it cannot read), or where `visit`
// returns false.
template <class Visit>
void forEachTag(std::string_view text, const Visit& visit) {
  std::string begin = "{{";
  std::string end = "}}";
  for (std::size_t at = text.find(begin); at != std::string_view::npos; at = text.find(begin, at)) {
    const std::size_t tagAt = at;
    std::size_t contents = at + begin.size();
    const bool unescaped = begin == "{{" && end == "}}" && at != text.size() - 2 && text[contents] == '{';
    if (unescaped) ++contents;
    const std::string_view close = unescaped ? std::string_view("}}}") : std::string_view(end);
    const std::size_t closeAt = text.find(close, contents);
    if (closeAt == std::string_view::npos) return;
    const std::string_view tag = trimmed(text.substr(contents, closeAt - contents));
    at = closeAt + close.size();
    if (!tag.empty() && tag[0] == '=') {
      if (!delimitersOf(std::string(tag), begin, end)) return;
    } else if (!visit(tagAt, tag, unescaped)) {
      return;
    }
  }
}

// Refuses sections nested deeper than kMostNesting, found as kainjow's
// parser will find them, before the parser is let loose on the text. What
// else is wrong is the parser's to tell.
void checkNesting(std::string_view text, const std::string& name) {
  std::size_t depth = 0;
  forEachTag(text, [&](std::size_t at, std::string_view tag, bool unescaped) {
    if (!unescaped && !tag.empty() && (tag[0] == '#' || tag[0] == '^')) {
      if (++depth > kMostNesting) {
        failAt(at, "sections nested more than " + std::to_string(kMostNesting) + " deep", text, name);
      }
    } else if (!unescaped && !tag.empty() && tag[0] == '/') {
      if (depth == 0) return false;
      --depth;
    }
    return true;
  });
}

// The name a tag looks up, read as kainjow's parser reads it from the
// tag's trimmed contents; nothing for a tag that looks nothing up (the end
// of a section, a comment, a partial).
std::optional<std::string_view> lookedUp(std::string_view tag, bool unescaped) {
  if (unescaped || tag.empty()) return tag;
  switch (tag[0]) {
    case '#':
    case '^':
    case '&': return trimmed(tag.substr(1));
    case '/':
    case '>':
    case '!': return std::nullopt;
    default: return tag;
  }
}

// What a name is first looked up as: "a" of "a.b.c".
std::string_view firstPart(std::string_view name) { return name.substr(0, name.find('.')); }

// Refuses what Harvane's templates do not have: partials, which kainjow's
// library would look up in the data and render a caller's name as a
// template; and names too long to look up at every turn of a section.
// Returns how deep the sections nest.
std::size_t checkTree(const Component& c, std::string_view text, const std::string& name) {
  std::size_t deepest = 0;
  for (const auto& child : c.children) {
    if (child.tag.type == mustache::tag_type::partial) {
      failAt(child.position, "Partial \"" + std::string(child.tag.name.view()) + "\": templates have no partials", text,
             name);
    }
    if (child.tag.type != mustache::tag_type::comment && child.tag.name.size() > kMostNameBytes) {
      failAt(child.position, "a name longer than " + std::to_string(kMostNameBytes) + " bytes", text, name);
    }
    deepest = std::max(deepest, (child.tag.is_section_begin() ? 1 : 0) + checkTree(child, text, name));
  }
  return deepest;
}

// What a name of a tag stands for: a value of the model, the object of
// widths that "left", "right" or "centre" is, or one width of it.
struct Value {
  enum class Kind { Model, Widths, Column } kind = Kind::Model;
  const DisplayJson* json = nullptr;
  Column column{0, Align::Left};

  // As kainjow's sections take its data: false, null (its false) and an
  // empty list are false; every other value is true, a number 0 and an
  // empty text too.
  bool isFalse() const {
    return kind == Kind::Model && (json->is_null() || (json->is_boolean() && !json->get<bool>()) ||
                                   (json->is_array() && json->empty()));
  }
};

// Renders a parsed template as kainjow's renderer would render the model
// handed to it as its data (the same lookups, in its context; the same
// lines dropped around section tags), but within the budget, with no
// partials or lambdas, and straight from the model: the model's text is
// encoded, and escaped for HTML, as it goes into the output, and is only
// ever text.
class Renderer {
 public:
  Renderer(const DisplayJson& model, Encoding encoding, std::string_view text, const std::string& name)
      : root_(&model), encoding_(encoding), text_(text), name_(name) {
    context_.push_back(Value{Value::Kind::Model, root_});
  }

  std::string render(const Component& root) {
    std::string out;
    Line line;
    children(root, out, line);
    endLine(out, line, nullptr);
    return out;
  }

 private:
  // The line being rendered: dropped at its end when it holds nothing but
  // section tags and white space.
  struct Line {
    std::string text;
    bool sectionTag = false;
  };

  void step() {
    if (++steps_ > kMostSteps) {
      throw TemplateTooCostly("template too costly: " + name_ + " takes more than " + std::to_string(kMostSteps) +
                              " steps");
    }
  }
  void made(std::size_t bytes) {
    text_made_ += bytes;
    if (text_made_ > kMostTextBytes) {
      throw TemplateTooCostly("template too costly: " + name_ + " makes more than " +
                              std::to_string(kMostTextBytes >> 20) + " MiB of text");
    }
  }
  void add(Line& line, std::string_view text) {
    made(text.size());
    line.text += text;
  }
  static void endLine(std::string& out, Line& line, const ParsedText* lineEnd) {
    const bool blank = line.text.find_first_not_of(" \t") == std::string::npos;
    if (!(line.sectionTag && blank)) {
      out += line.text;
      if (lineEnd) out += lineEnd->view();
    }
    // Cleared, not made anew: its room serves the next line.
    line.text.clear();
    line.sectionTag = false;
  }

  // The value `key` names in `of`, as kainjow's data would hold it.
  std::optional<Value> member(const Value& of, std::string_view key) const {
    switch (of.kind) {
      case Value::Kind::Model: {
        if (!of.json->is_object()) return std::nullopt;
        if (const auto at = of.json->find(key); at != of.json->end()) return Value{Value::Kind::Model, &*at};
        if (of.json == root_) {
          if (const auto align = columnsNamed(key)) return Value{Value::Kind::Widths, nullptr, Column{0, *align}};
          // Such a member is left out only when looksUp finds no tag that
          // looks it up: had it missed this one, the output would show
          // nothing where the member has something.
          if (std::find(std::begin(kMadeWhenNamed), std::end(kMadeWhenNamed), key) != std::end(kMadeWhenNamed)) {
            throw std::logic_error(name_ + ": the model was made without \"" + std::string(key) + "\", which it names");
          }
        }
        return std::nullopt;
      }
      case Value::Kind::Widths:
        if (const auto width = widthNamed(key)) return Value{Value::Kind::Column, nullptr, Column{*width, of.column.align}};
        return std::nullopt;
      case Value::Kind::Column: return std::nullopt;
    }
    return std::nullopt;
  }

  // A name looked up as kainjow's context does: "." is the innermost
  // section's value; a name is sought from the innermost section out; and
  // "a.b.c" is the first of them that holds the whole path, split as
  // std::getline splits it (a last empty part dropped).
  std::optional<Value> get(std::string_view name) const {
    if (name == ".") return context_.back();
    for (auto item = context_.rbegin(); item != context_.rend(); ++item) {
      std::optional<Value> value = *item;
      for (std::size_t at = 0; value && at < name.size();) {
        std::size_t end = name.find('.', at);
        if (end == std::string_view::npos) end = name.size();
        value = member(*value, name.substr(at, end - at));
        at = end + 1;
      }
      // A name without parts (one that kainjow never splits) finds nothing.
      if (value && !name.empty()) return value;
    }
    return std::nullopt;
  }

  void children(const Component& c, std::string& out, Line& line) {
    for (const auto& child : c.children) one(child, out, line);
  }

  void one(const Component& c, std::string& out, Line& line) {
    step();
    if (c.is_text()) {
      if (c.is_newline()) {
        made(c.text.size());
        endLine(out, line, &c.text);
      } else {
        add(line, c.text.view());
      }
      return;
    }
    const auto& tag = c.tag;
    switch (tag.type) {
      case mustache::tag_type::variable:
      case mustache::tag_type::unescaped_variable:
        if (const auto var = get(tag.name.view())) {
          if (var->kind == Value::Kind::Column) {
            failAt(c.position, "\"" + std::string(tag.name.view()) + "\" is a section, not a value", text_, name_);
          }
          if (var->kind != Value::Kind::Model) break;
          // Text is encoded for the output, escaped for HTML whichever tag
          // names it; a number is written as the model has it.
          if (var->json->is_string()) {
            add(line, encoded(var->json->get_ref<const std::string&>(), encoding_));
          } else if (var->json->is_number_integer()) {
            // As dump() writes it, without the serializer it makes for each.
            char digits[24];
            const auto end = var->json->is_number_unsigned()
                                 ? std::to_chars(digits, digits + sizeof digits, var->json->get<std::uint64_t>()).ptr
                                 : std::to_chars(digits, digits + sizeof digits, var->json->get<std::int64_t>()).ptr;
            add(line, std::string_view(digits, static_cast<std::size_t>(end - digits)));
          } else if (var->json->is_number()) {
            add(line, var->json->dump());
          }
        }
        break;
      case mustache::tag_type::section_begin:
        if (const auto var = get(tag.name.view())) {
          if (var->kind == Value::Kind::Column) {
            // Rendered as a line of its own, then fitted into the line.
            std::string inner;
            Line innerLine;
            children(c, inner, innerLine);
            endLine(inner, innerLine, nullptr);
            add(line, fitted(std::move(inner), var->column.width, var->column.align, encoding_));
          } else if (!var->isFalse()) {
            section(c, &*var, out, line);
          }
        }
        break;
      case mustache::tag_type::section_begin_inverted:
        if (const auto var = get(tag.name.view()); !var || var->isFalse()) section(c, var ? &*var : nullptr, out, line);
        break;
      default: break;  // comments and delimiters; partials are refused before
    }
  }

  void section(const Component& c, const Value* var, std::string& out, Line& line) {
    const auto visit = [&](const Value* item) {
      line.sectionTag = true;
      if (item) context_.push_back(*item);
      children(c, out, line);
      if (item) context_.pop_back();
      line.sectionTag = true;
    };
    if (var && var->kind == Value::Kind::Model && var->json->is_array() && !var->json->empty()) {
      for (const auto& item : *var->json) {
        step();
        const Value value{Value::Kind::Model, &item};
        visit(&value);
      }
    } else {
      visit(var);
    }
  }

  const DisplayJson* root_;
  std::vector<Value> context_;
  Encoding encoding_;
  std::string_view text_;
  const std::string& name_;
  std::size_t steps_ = 0;
  std::size_t text_made_ = 0;
};

}  // namespace

std::string renderTemplate(const DisplayJson& model, std::string_view text, const std::string& name,
                           Encoding encoding) {
  if (encoding != Encoding::Cp437) {
    if (const auto at = invalidUtf8At(text)) failAt(*at, "not UTF-8", text, name);
  }
  checkNesting(text, name);
  const ParsedText source(text.data(), text.size());
  // kainjow's parser, as its mustache class uses it; the tree is rendered here.
  Component root;
  NoData parsing;
  mustache::context_internal<ParsedText> state{parsing};
  ParsedText error;
  const mustache::parser<ParsedText> parser{source, state, root, error};
  if (!error.empty()) fail(std::string(error.view()), text, name);
  if (checkTree(root, text, name) > kMostNesting) throw std::logic_error(name + ": nesting told wrong");
  return Renderer(model, encoding, text, name).render(root);
}

bool looksUp(std::string_view text, std::string_view key) {
  // Most templates do not hold the name at all.
  if (text.find(key) == std::string_view::npos) return false;
  bool found = false;
  forEachTag(text, [&](std::size_t, std::string_view tag, bool unescaped) {
    const auto looked = lookedUp(tag, unescaped);
    found = looked && firstPart(*looked) == key;
    return !found;
  });
  return found;
}

std::string_view builtInPageTemplate() {
  return std::string_view(reinterpret_cast<const char*>(kPage), sizeof kPage);
}

}  // namespace harvane::views
