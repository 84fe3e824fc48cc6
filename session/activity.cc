#include "session/activity.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace harvane::session {
namespace {

// The counters wrap around at their width, as they do in the file.
void add16(std::int16_t& counter, std::int32_t n) {
  counter = static_cast<std::int16_t>(static_cast<std::uint16_t>(counter) + static_cast<std::uint16_t>(n));
}
void add32(std::int32_t& counter, std::uint32_t n) {
  counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + n);
}

// "Batch Dnld: 3 Bytes: 1.234.567 Avg. CPS: 2.345": the file count from
// column 18, the byte count between " Bytes:" and " Avg. CPS:".
void batchTotals(const Line& line, std::int16_t& files, std::int32_t& bytes) {
  std::string_view text = textFrom(line, 18);
  auto bytesAt = text.find(" Bytes:");
  if (bytesAt == std::string_view::npos) return;
  std::string_view rest = text.substr(bytesAt + 7);
  auto cpsAt = rest.find(" Avg. CPS:");
  if (cpsAt == std::string_view::npos) return;
  std::string digits(rest.substr(0, cpsAt));
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  add16(files, readNumber(text.substr(0, bytesAt)));
  add32(bytes, static_cast<std::uint32_t>(readNumber(digits)));
}

bool isPacket(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  auto slash = path.find_last_of("\\/");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view extension = path.substr(dot);
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return extension.size() == 4 &&
         std::equal(extension.begin(), extension.end(), ".PKT",
                    [&](char a, char b) { return upper(a) == b; });
}

// "<path> received." or "<path> sent." in a mail session: a file that went
// across, counted with its size on disk. Mail packets are not counted.
void fileLine(Line& line, std::size_t e, record::SessionRecord& record, platform::FileSystem& fs) {
  if (line[e] != '.' || e <= 9) return;
  bool received;
  if (matchesAt(line, e - 8, "received.")) {
    received = true;
    line[e - 9] = '\0';
  } else if (matchesAt(line, e - 4, "sent.")) {
    received = false;
    line[e - 5] = '\0';
  } else {
    return;
  }
  // When the cut falls in front of column 6, this is the text to the end.
  std::string_view path = textFrom(line, 6);
  if (isPacket(path)) return;
  auto size = fs.sizeOf(platform::nativePath(path));
  if (!size) return;
  if (received) {
    add16(record.uploads, 1);
    add32(record.uploadBytes, static_cast<std::uint32_t>(*size));
  } else {
    add16(record.downloads, 1);
    add32(record.downloadBytes, static_cast<std::uint32_t>(*size));
  }
}

constexpr bool kMailOnly = true;
constexpr bool kAnySession = false;

// The rules: the column their text starts at, the text, which sessions
// have it, and what it does. Each value is read from the column the host
// writes it at, which is not always right behind the text. A new rule is
// one more row here; the quick test below follows from the table.
constexpr ActivityRule kRules[] = {
    {6, "Connected to ", kMailOnly,
     [](const Line& line, record::SessionRecord& r) { record::storeText(r.userName, textFrom(line, 19)); }},
    {6, "EMSI City: ", kMailOnly,
     [](const Line& line, record::SessionRecord& r) { record::storeText(r.location, textFrom(line, 17)); }},
    {6, "Caller Security:", kAnySession,
     [](const Line& line, record::SessionRecord& r) {
       r.security = static_cast<std::int16_t>(readNumber(textFrom(line, 23)));
     }},
    {6, "KELDOR_NUMCALLS: ", kAnySession,
     [](const Line& line, record::SessionRecord& r) { r.reportedCalls = readNumber(textFrom(line, 23)); }},
    {6, "KELDOR_CITY: ", kAnySession,
     [](const Line& line, record::SessionRecord& r) { record::storeText(r.location, textFrom(line, 19)); }},
    {6, "Node CHAT entered at", kAnySession, [](const Line&, record::SessionRecord& r) { r.chatUsed = 1; }},
    {6, "Message Left:", kAnySession, [](const Line&, record::SessionRecord& r) { add16(r.messagesLeft, 1); }},
    {6, "Batch Dnld:", kAnySession,
     [](const Line& line, record::SessionRecord& r) { batchTotals(line, r.downloads, r.downloadBytes); }},
    {6, "Batch Upld:", kAnySession,
     [](const Line& line, record::SessionRecord& r) { batchTotals(line, r.uploads, r.uploadBytes); }},
};

static_assert(std::all_of(std::begin(kRules), std::end(kRules),
                          [](const ActivityRule& rule) {
                            return !rule.text.empty() && rule.column + rule.text.size() <= kTextLength;
                          }),
              "every rule's text lies within a record's text");

// The quick test in front of the rules, worked out from the table: for each
// column that a rule starts at, the letters that start a rule there.
struct FirstLetters {
  std::size_t columns = 0;
  std::array<std::size_t, std::size(kRules)> column{};
  std::array<std::array<bool, 256>, std::size(kRules)> starts{};
};

constexpr FirstLetters kFirstLetters = [] {
  FirstLetters letters;
  for (const ActivityRule& rule : kRules) {
    std::size_t i = 0;
    while (i < letters.columns && letters.column[i] != rule.column) ++i;
    if (i == letters.columns) letters.column[letters.columns++] = rule.column;
    letters.starts[i][static_cast<unsigned char>(rule.text[0])] = true;
  }
  return letters;
}();

// Most activity lines match no rule, and this tells them apart cheaply.
bool mayStartARule(const Line& line) {
  for (std::size_t i = 0; i < kFirstLetters.columns; ++i) {
    if (kFirstLetters.starts[i][static_cast<unsigned char>(line[kFirstLetters.column[i]])]) return true;
  }
  return false;
}

}  // namespace

std::span<const ActivityRule> activityRules() { return kRules; }

void parseActivityLine(Line& line, record::SessionRecord& record, platform::FileSystem& fs) {
  // Trailing blanks become zero bytes; eight at a time while they last,
  // since most lines are half blank.
  std::size_t end = kTextLength;
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020ull;
  for (std::uint64_t word; end >= 8; end -= 8) {
    std::memcpy(&word, line.data() + end - 8, 8);
    if (word != kEightBlanks) break;
  }
  while (end > 0 && line[end - 1] == ' ') --end;
  std::memset(line.data() + end, 0, kTextLength - end);
  if (end == 0) return;
  const std::size_t e = end - 1;  // the last column that is not blank
  const bool mail = record.isMail();

  if (mayStartARule(line)) {
    for (const ActivityRule& rule : kRules) {
      if (rule.mailOnly && !mail) continue;
      if (line[rule.column] != rule.text[0] || !matchesAt(line, rule.column, rule.text)) continue;
      rule.apply(line, record);
      return;
    }
  }
  // A line of a mail session that no rule takes may name a file.
  if (mail) fileLine(line, e, record, fs);
}

}  // namespace harvane::session
