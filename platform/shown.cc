/*
 * Escapes control characters in one pass over the bytes, looking one byte ahead for the two-byte
 * ones.
 */
#include "platform/shown.h"

#include <cstdio>

namespace harvane::platform {

std::string shown(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80;
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F || c1) {
      char code[8];
      // For a C1 control the second byte equals the code point, so C2 9B gives 009B; ++i consumes
      // it.
      std::snprintf(code, sizeof code, "\\u%04X", c1 ? static_cast<unsigned char>(text[++i]) : c);
      out += code;
    } else {
      // A backslash passes unescaped, so a second pass changes nothing.
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace harvane::platform
