// The record of one session: filled while the caller log is read, stored as
// one ring slot of callerlog.dat and printed in the report.
//
// Its 132-byte file form (little-endian, texts zero-terminated in their field):
//   off size field
//     0  2  node           signed 16   node number
//     2  2  kind           signed 16   SessionKind
//     4  2  downloads      signed 16   files sent by the board
//     6  2  (zero)
//     8  4  downloadBytes  signed 32
//    12  2  uploads        signed 16   files received by the board
//    14  2  (zero)
//    16  4  uploadBytes    signed 32
//    20  2  messagesLeft   signed 16
//    22  2  chatUsed       signed 16   1 when node chat was used
//    24  2  newUser        signed 16   1 for a new user
//    26  2  security       signed 16
//    28  4  connectRate    signed 32
//    32  4  reportedCalls  signed 32
//    36 26  userName       text, at most 25 characters
//    62 26  location       text, at most 25 characters
//    88  4  startDate      signed 32   CC*10000 + BB*100 + AA of AA-BB-CC
//    92  4  startTime      signed 32   minutes after midnight
//    96  4  endDate        signed 32
//   100  4  endTime        signed 32
//   104  4  logStart       unsigned 32 caller-log offset of the session
//   108  4  logEnd         unsigned 32 caller-log offset past its log-off record
//   112 20  reserved       zero
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace harvane::session {

enum class SessionKind : std::int16_t { Caller = 1, IncomingMail = 2, MailRun = 3 };

constexpr std::size_t kTextField = 26;
using TextField = std::array<char, kTextField>;

struct SessionRecord {
  std::int16_t node = 0;
  std::int16_t kind = 0;
  std::int16_t downloads = 0;
  std::int32_t downloadBytes = 0;
  std::int16_t uploads = 0;
  std::int32_t uploadBytes = 0;
  std::int16_t messagesLeft = 0;
  std::int16_t chatUsed = 0;
  std::int16_t newUser = 0;
  std::int16_t security = 0;
  std::int32_t connectRate = 0;
  std::int32_t reportedCalls = 0;
  TextField userName{};
  TextField location{};
  std::int32_t startDate = 0;
  std::int32_t startTime = 0;
  std::int32_t endDate = 0;
  std::int32_t endTime = 0;
  std::uint32_t logStart = 0;
  std::uint32_t logEnd = 0;

  bool isMail() const {
    return kind == static_cast<std::int16_t>(SessionKind::IncomingMail) ||
           kind == static_cast<std::int16_t>(SessionKind::MailRun);
  }
  bool operator==(const SessionRecord&) const = default;
};

constexpr std::size_t kSessionRecordSize = 132;
using SessionRecordBytes = std::array<unsigned char, kSessionRecordSize>;

SessionRecordBytes encode(const SessionRecord& record);
SessionRecord decode(const SessionRecordBytes& bytes);

// Stores `text` in a text field: at most 25 characters and a zero byte.
// Bytes behind that zero keep what the field held.
void storeText(TextField& field, std::string_view text);

// The text of a field, up to its first zero byte.
std::string_view textOf(const TextField& field);

}  // namespace harvane::session
