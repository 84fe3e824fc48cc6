#include "record/session_record.h"

#include <algorithm>
#include <cstdio>

namespace harvane::record {

SessionRecordBytes encode(const SessionRecord& r) {
  SessionRecordBytes b{};
  encodeFields(r, kSessionFields, b.data());
  return b;
}

SessionRecord decode(const SessionRecordBytes& b) { return decodeFields<kSessionFields>(b.data()); }

void storeText(TextField& field, std::string_view text) {
  std::size_t n = std::min(text.size(), kTextField - 1);
  std::copy_n(text.data(), n, field.data());
  field[n] = '\0';
}

std::string_view textOf(const TextField& field) {
  return std::string_view(field.data(), ::strnlen(field.data(), kTextField));
}

std::string kindName(std::int16_t kind) {
  switch (kind) {
    case 1: return "caller";
    case 2: return "incoming";
    case 3: return "mail run";
    default: return "kind " + std::to_string(kind);
  }
}

std::string hostDate(std::int32_t number) {
  char out[40];
  std::snprintf(out, sizeof out, "%02d-%02d-%02d", number % 100, number / 100 % 100, number / 10000);
  return out;
}

std::string hostTime(std::int32_t minutes) {
  char out[40];
  std::snprintf(out, sizeof out, "%02d:%02d", minutes / 60, minutes % 60);
  return out;
}

}  // namespace harvane::record
