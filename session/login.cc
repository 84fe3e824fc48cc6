#include "session/login.h"

#include <optional>
#include <string>

namespace harvane::session {
namespace {

std::int32_t field(const Line& line, std::size_t column) {
  return readNumber(std::string_view(line.data() + column, 2));
}

// Position of the first `c` at or after `from` in the text, if any.
std::optional<std::size_t> find(const Line& line, std::size_t from, char c) {
  std::string_view text = textFrom(line, from);
  auto at = text.find(c);
  if (at == std::string_view::npos) return std::nullopt;
  return from + at;
}

// "Line: " and the record's text, up to its first zero byte.
std::string traced(const Line& line) { return "Line: " + std::string(textFrom(line, 0)); }

void parseCaller(const Line& line, record::SessionRecord& record, TraceSink& trace) {
  auto nameEnd = find(line, 17, ')');
  if (!nameEnd) throw IllegalLoginLine();
  std::size_t nameStart = *nameEnd + 2;
  auto open = find(line, nameStart, '(');
  if (!open) throw IllegalLoginLine();
  // The name stops at the blank in front of "("; a "(" right at the start
  // of the name leaves it empty.
  int nameLength = static_cast<int>(*open) - static_cast<int>(nameStart) - 1;
  // An empty name prints "Len: -1": hosts and sysops' scripts read these texts as they stand.
  trace.writeLine("Len: " + std::to_string(nameLength));
  record::storeText(record.userName,
            nameLength > 0 ? std::string_view(line.data() + nameStart, static_cast<std::size_t>(nameLength))
                           : std::string_view());

  std::size_t rateStart = *open + 1;
  auto close = find(line, rateStart, ')');
  if (!close) throw IllegalLoginLine();
  trace.writeLine("Len: " + std::to_string(static_cast<int>(*close - rateStart)));
  record.connectRate = readNumber(std::string_view(line.data() + rateStart, *close - rateStart));

  std::size_t locationStart = *close + 6;
  std::size_t end = kTextLength;  // one past the last column that is not blank
  while (end > 0 && line[end - 1] == ' ') --end;
  record::storeText(record.location,
            end > locationStart ? std::string_view(line.data() + locationStart, end - locationStart)
                                : std::string_view());
  if (record::textOf(record.location) == "* NEW USER *") record.newUser = 1;
}

}  // namespace

std::int32_t dateNumber(const Line& line) {
  return field(line, 6) * 10000 + field(line, 3) * 100 + field(line, 0);
}

std::int32_t timeNumber(const Line& line) { return field(line, 10) * 60 + field(line, 13); }

void parseLoginLine(const Line& line, record::SessionRecord& record, TraceSink& trace) {
  // No line end: what comes next shares the line; hosts and sysops' scripts read these texts as they stand.
  trace.write(traced(line));
  record.startDate = dateNumber(line);
  record.startTime = timeNumber(line);
  if (matchesAt(line, 17, "Beginning incoming mail transfer.")) {
    record.kind = static_cast<std::int16_t>(record::SessionKind::IncomingMail);
    return;
  }
  if (matchesAt(line, 17, "Beginning mail run with ")) {
    record.kind = static_cast<std::int16_t>(record::SessionKind::MailRun);
    return;
  }
  record.kind = static_cast<std::int16_t>(record::SessionKind::Caller);
  parseCaller(line, record, trace);
}

void parseLogoffLine(const Line& line, record::SessionRecord& record, record::DisconnectKind& disconnect,
                     TraceSink& trace) {
  // Traced twice, with no line end: hosts and sysops' scripts read these texts as they stand.
  trace.write(traced(line));
  trace.write(traced(line));
  record.endDate = dateNumber(line);
  record.endTime = timeNumber(line);
  if (record.isCaller()) {
    disconnect = textFrom(line, 0).find("Off Normally") != std::string_view::npos ? 1 : 2;
  } else {
    disconnect = 1;
  }
}

}  // namespace harvane::session
