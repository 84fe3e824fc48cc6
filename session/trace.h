// The trace that the login and log-off parsers print of the records they
// read. They build each piece of it without a line end and hand it to a
// sink, which writes it, and its line end where it has one.
#pragma once

#include <string_view>

namespace harvane::session {

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  // A piece that is a line of its own: written with its line end.
  virtual void writeLine(std::string_view text) = 0;
  // A piece that ends no line: what is printed next goes on behind it.
  virtual void write(std::string_view text) = 0;
};

}  // namespace harvane::session
