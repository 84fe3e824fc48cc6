// Bulletins and the page from Mustache templates (kainjow's library) and a
// display model. What a template is handed, and how each encoding treats
// the text of the files, is in doc/displays.md.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "views/display_model.h"
#include "views/show_settings.h"

namespace harvane::views {

// A template that cannot be rendered: "NAME:LINE: what is wrong", without a
// line end (just "NAME: what" when the library names no place).
class TemplateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A template whose rendering would pass the budget of one output (too much
// text made, or too many steps): "template too costly: NAME ...".
class TemplateTooCostly : public TemplateError {
 public:
  using TemplateError::TemplateError;
};

// Renders `text`, a template named `name` in errors, with `model`. The
// template's own bytes are kept as they stand (a code page 437 template is
// code page 437 bytes; the others are UTF-8), and so are its line ends.
// Text of the model becomes code page 437 for Encoding::Cp437, its control
// bytes '?' so that no name can make an escape sequence; stays UTF-8 for
// Encoding::Utf8; and is escaped for HTML for Encoding::Html, however the
// template refers to it ({{x}} or {{{x}}} alike). The model's text is only
// ever text: a template has no partials (refused as a TemplateError), and
// nothing of the data is rendered as a template. Throws TemplateTooCostly
// when the rendering passes the budget (doc/displays.md).
std::string renderTemplate(const DisplayJson& model, std::string_view text, const std::string& name,
                           Encoding encoding);

// Whether a tag of `text` looks `key` up first (as "key" or "key.x"),
// found as renderTemplate finds its tags: a member at the top of the model
// that no tag looks up is one no rendering of `text` reaches. (A member of
// kMadeWhenNamed that a rendering looks up and the model lacks is a
// std::logic_error of renderTemplate's, never an output without it.)
bool looksUp(std::string_view text, std::string_view key);

// The page that Harvane carries: templates/page.html of the sources.
std::string_view builtInPageTemplate();

}  // namespace harvane::views
