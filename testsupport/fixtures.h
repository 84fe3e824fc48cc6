// Caller logs for tests, built from readable record texts.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "session/line.h"

namespace harvane::testing {

inline const std::string kSeparator(62, '*');

// Each text becomes one 64-byte record as the host writes it.
inline std::string records(std::initializer_list<std::string_view> texts) {
  std::string out;
  for (std::string_view t : texts) {
    session::Line line = session::makeLine(t);
    out.append(line.data(), line.size());
  }
  return out;
}

// A record text as the trace prints it: padded with blanks to 62 characters.
inline std::string padded(std::string_view text) {
  std::string out(text.substr(0, session::kTextLength));
  out.resize(session::kTextLength, ' ');
  return out;
}

}  // namespace harvane::testing
