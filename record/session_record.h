// The record of one session: filled while the caller log is read, stored as
// one ring slot of callerlog.dat, printed in the report and shown by every
// view. Its 132-byte form is described in doc/callerlog-dat.md ("Slots").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "record/layout.h"

namespace harvane::record {

enum class SessionKind : std::int16_t { Caller = 1, IncomingMail = 2, MailRun = 3 };

// How a session ended: 1 logged off normally (always for mail), 2 otherwise.
using DisconnectKind = std::int32_t;

constexpr std::size_t kTextField = std::tuple_size_v<TextField>;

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

  // Callers are kind 1; mail is every other kind, as callerlog.dat's mail
  // totals count them (2 incoming mail, 3 mail runs, and a kind no run
  // writes), in every view and output alike.
  bool isCaller() const { return kind == static_cast<std::int16_t>(SessionKind::Caller); }
  bool isMail() const { return !isCaller(); }
  bool operator==(const SessionRecord&) const = default;
};

constexpr std::size_t kSessionRecordSize = 132;
using SessionRecordBytes = std::array<unsigned char, kSessionRecordSize>;

// The slot layout, in file order; `column` is the place in the views' lists.
inline constexpr std::array<Field<SessionRecord>, 23> kSessionFields = {{
    {"node",          0,   2,  FieldType::Signed16,   &SessionRecord::node,          2,  "node number"},
    {"kind",          2,   2,  FieldType::Signed16,   &SessionRecord::kind,          3,  "1 caller, 2 incoming mail, 3 mail run"},
    {"downloads",     4,   2,  FieldType::Signed16,   &SessionRecord::downloads,     15, "files sent by the board"},
    {"padding",       6,   2,  FieldType::Zero,       {},                0,  "zero"},
    {"downloadBytes", 8,   4,  FieldType::Signed32,   &SessionRecord::downloadBytes, 16, "bytes sent by the board"},
    {"uploads",       12,  2,  FieldType::Signed16,   &SessionRecord::uploads,       17, "files received by the board"},
    {"padding",       14,  2,  FieldType::Zero,       {},                0,  "zero"},
    {"uploadBytes",   16,  4,  FieldType::Signed32,   &SessionRecord::uploadBytes,   18, "bytes received by the board"},
    {"messagesLeft",  20,  2,  FieldType::Signed16,   &SessionRecord::messagesLeft,  19, "messages left"},
    {"chatUsed",      22,  2,  FieldType::Signed16,   &SessionRecord::chatUsed,      21, "1 when node chat was used"},
    {"newUser",       24,  2,  FieldType::Signed16,   &SessionRecord::newUser,       20, "1 for a new user"},
    {"security",      26,  2,  FieldType::Signed16,   &SessionRecord::security,      14, "security level"},
    {"connectRate",   28,  4,  FieldType::Signed32,   &SessionRecord::connectRate,   13, "connect rate"},
    {"reportedCalls", 32,  4,  FieldType::Signed32,   &SessionRecord::reportedCalls, 22, "call count reported by another program"},
    {"userName",      36,  26, FieldType::Text,       &SessionRecord::userName,      5,  "user name, or the other system's name"},
    {"location",      62,  26, FieldType::Text,       &SessionRecord::location,      6,  "location, or the other system's city"},
    {"startDate",     88,  4,  FieldType::Signed32,   &SessionRecord::startDate,     9,  "CC*10000 + BB*100 + AA of the log's AA-BB-CC"},
    {"startTime",     92,  4,  FieldType::Signed32,   &SessionRecord::startTime,     10, "minutes after midnight"},
    {"endDate",       96,  4,  FieldType::Signed32,   &SessionRecord::endDate,       11, "as startDate"},
    {"endTime",       100, 4,  FieldType::Signed32,   &SessionRecord::endTime,       12, "as startTime"},
    {"logStart",      104, 4,  FieldType::Unsigned32, &SessionRecord::logStart,      23, "caller-log offset of the session"},
    {"logEnd",        108, 4,  FieldType::Unsigned32, &SessionRecord::logEnd,        24, "caller-log offset past its log-off record"},
    {"reserved",      112, 20, FieldType::Zero,       {},                0,  "zero"},
  }};
static_assert(tiles(kSessionFields, kSessionRecordSize));

SessionRecordBytes encode(const SessionRecord& record);
SessionRecord decode(const SessionRecordBytes& bytes);

// Stores `text` in a text field: at most 25 characters and a zero byte.
// Bytes behind that zero keep what the field held.
void storeText(TextField& field, std::string_view text);

// The text of a field, up to its first zero byte.
std::string_view textOf(const TextField& field);

// "caller", "incoming", "mail run", or "kind N" for a kind no run writes.
std::string kindName(std::int16_t kind);

// The year of a host's two-digit year, for every reader of a logged date:
// 80 to 99 are 1980 to 1999, 00 to 79 are 2000 to 2079.
constexpr int fullYear(int twoDigits) { return twoDigits + (twoDigits >= 80 ? 1900 : 2000); }

// A date number and a time number as the host wrote them: "12-22-26", "08:30".
std::string hostDate(std::int32_t number);
std::string hostTime(std::int32_t minutes);

// Appends `v` as printf's "%02d" writes it (and "%04d" for appendFourDigits),
// without printf: a view of a million sessions writes dates and times of
// each, and printf cost more than all the rest of it.
void appendTwoDigits(std::string& out, long long v);
void appendFourDigits(std::string& out, long long v);

}  // namespace harvane::record
