// Reading back the CSV that harvane-stats writes.
#pragma once

#include <string>
#include <vector>

namespace harvane::testing {

// Splits RFC 4180 CSV into rows of fields.
inline std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
  // Starting with one empty field keeps rows.back().back() valid throughout; empty text yields
  // that single field.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      // Tested before the closing quote, so "a""b" reads as a"b.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        rows.back().back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        rows.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      // A final CR LF opens no further row: "a\r\n" gives one row.
      if (i + 1 < text.size()) rows.emplace_back(1);
    } else {
      // A CR or LF on its own lands here, as field text.
      rows.back().back() += c;
    }
  }
  return rows;
}


}  // namespace harvane::testing
