/*
 * Turns a session into its 132 slot bytes and back by walking one field table, and writes its
 * kind, dates and times as text. hostDate and hostTime build on appendTwoDigits, which makes the
 * usual values by hand and leaves the rest to snprintf.
 */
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

void appendTwoDigits(std::string& out, long long v) {
  if (v >= 0 && v <= 99) {
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
    return;
  }
  // The longest value, LLONG_MIN, takes 20 characters and a zero, so 24 bytes hold any result
  // uncut.
  char text[24];
  std::snprintf(text, sizeof text, "%02lld", v);
  out += text;
}

void appendFourDigits(std::string& out, long long v) {
  if (v >= 0 && v <= 9999) {
    appendTwoDigits(out, v / 100);
    appendTwoDigits(out, v % 100);
    return;
  }
  char text[24];
  std::snprintf(text, sizeof text, "%04lld", v);
  out += text;
}

std::string hostDate(std::int32_t number) {
  std::string out;
  // The lowest two digits come first: 971506 gives 06, then 15, then 97. A negative number keeps
  // its sign in every nonzero part, since % and / round toward zero.
  appendTwoDigits(out, number % 100);
  out += '-';
  appendTwoDigits(out, number / 100 % 100);
  out += '-';
  appendTwoDigits(out, number / 10000);
  return out;
}

std::string hostTime(std::int32_t minutes) {
  std::string out;
  appendTwoDigits(out, minutes / 60);
  out += ':';
  appendTwoDigits(out, minutes % 60);
  return out;
}

}  // namespace harvane::record
