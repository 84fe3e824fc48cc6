/*
 * Converts session records to and from their fixed 132-byte form and handles the fixed-width texts
 * inside them. encode and decode must agree on each field's offset and width, so a layout change
 * has to touch both.
 */
#include "session/session_record.h"

#include <algorithm>
#include <cstring>

#include "session/coding.h"

namespace harvane::session {

using namespace coding;

SessionRecordBytes encode(const SessionRecord& r) {
  // Zeroing here fills the gaps at 6 and 14 and the bytes from 112 on, which no line below writes.
  SessionRecordBytes b{};
  unsigned char* p = b.data();
  putS16(p + 0, r.node);
  putS16(p + 2, r.kind);
  putS16(p + 4, r.downloads);
  putS32(p + 8, r.downloadBytes);
  putS16(p + 12, r.uploads);
  putS32(p + 16, r.uploadBytes);
  putS16(p + 20, r.messagesLeft);
  putS16(p + 22, r.chatUsed);
  putS16(p + 24, r.newUser);
  putS16(p + 26, r.security);
  putS32(p + 28, r.connectRate);
  putS32(p + 32, r.reportedCalls);
  // Copies the whole field, leftovers behind the zero included, so that a decoded record compares
  // equal to the one encoded.
  std::memcpy(p + 36, r.userName.data(), kTextField);
  std::memcpy(p + 62, r.location.data(), kTextField);
  putS32(p + 88, r.startDate);
  putS32(p + 92, r.startTime);
  putS32(p + 96, r.endDate);
  putS32(p + 100, r.endTime);
  put32(p + 104, r.logStart);
  put32(p + 108, r.logEnd);
  return b;
}

SessionRecord decode(const SessionRecordBytes& b) {
  const unsigned char* p = b.data();
  SessionRecord r;
  r.node = getS16(p + 0);
  r.kind = getS16(p + 2);
  r.downloads = getS16(p + 4);
  r.downloadBytes = getS32(p + 8);
  r.uploads = getS16(p + 12);
  r.uploadBytes = getS32(p + 16);
  r.messagesLeft = getS16(p + 20);
  r.chatUsed = getS16(p + 22);
  r.newUser = getS16(p + 24);
  r.security = getS16(p + 26);
  r.connectRate = getS32(p + 28);
  r.reportedCalls = getS32(p + 32);
  std::memcpy(r.userName.data(), p + 36, kTextField);
  std::memcpy(r.location.data(), p + 62, kTextField);
  r.startDate = getS32(p + 88);
  r.startTime = getS32(p + 92);
  r.endDate = getS32(p + 96);
  r.endTime = getS32(p + 100);
  r.logStart = get32(p + 104);
  r.logEnd = get32(p + 108);
  return r;
}

void storeText(TextField& field, std::string_view text) {
  // A 26-character text gives n = 25, leaving field[25] for the zero.
  std::size_t n = std::min(text.size(), kTextField - 1);
  std::copy_n(text.data(), n, field.data());
  field[n] = '\0';
}

std::string_view textOf(const TextField& field) {
  // Decoded bytes may hold no zero; the bound then ends the view after 26 characters. The view
  // points into the field and must not outlive it.
  return std::string_view(field.data(), ::strnlen(field.data(), kTextField));
}

}  // namespace harvane::session
