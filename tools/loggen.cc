// harvane-loggen: writes a realistic caller log, or a history file, for
// benchmarks and tests.
//
//   harvane-loggen (--sessions N | --bytes B) [--mix CALLER:INCOMING:MAILRUN]
//                  [--last-activity N] [--last-kind caller|incoming|mailrun] [--seed S]
//   harvane-loggen --history N [--mix CALLER:INCOMING:MAILRUN] [--seed S]
//   harvane-loggen --board DIR [--nodes N] [--date DATE] [--days D] [--calls N] ...
//
// The log goes to standard output: 64-byte records, sessions divided by
// separator records, each with a dated login record, activity records and a
// dated log-off record, and a separator at the end. The last session has
// exactly --last-activity activity records (default 38, so 40 records).
// With --history, the output is a history file (doc/history.md) of N
// sessions recorded from 2026-01-01 on, one to ten minutes apart (a busy
// board of many nodes: a million sessions take ten years), in a
// zone one hour east of UTC. With --board, a trial board is played
// through the real harvane (tools/loggen_board.h).
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "harvane/about.h"
#include "record/history_entry.h"
#include "session/line.h"
#include "query/calendar.h"
#include "tools/cli.h"
#include "tools/loggen_board.h"

namespace {

// Filled by parse and then only read. Zero in sessions or bytes means "not given", which works
// because atLeastOne refuses 0 for both; the optional fields are those where absence must be told
// apart from a value, or where the default depends on the mode.
struct Options {
  std::uint64_t sessions = 0;
  std::uint64_t bytes = 0;
  // Optional because --history 0 is accepted: it yields a history file that is just the header.
  std::optional<std::uint64_t> history;
  // Weights indexed by kind: 0 caller, 1 incoming mail, 2 mail run. The same numbers are used by
  // lastKind, pickKind and session.
  unsigned mix[3] = {70, 20, 10};
  std::uint64_t lastActivity = 38;
  int lastKind = 0;
  std::uint64_t seed = 1;
  // The first day of the sessions (days since 1970-01-01), the days they
  // spread over, the nodes callers use (1 to nodes), and the callers' names.
  std::optional<std::int64_t> firstDay;
  std::optional<std::uint64_t> days;
  std::optional<std::uint64_t> nodes;
  std::vector<std::string> names;
  // Board mode: the board's directory, and how it is played.
  std::optional<std::string> board;
  // Ten times the sessions a day, so one decimal survives in an integer: 2.5 a day is 25.
  std::optional<std::uint64_t> callTenths;
  std::optional<std::uint64_t> mailNodes;
  std::string boardConfiguration = "board.cfg";
  std::optional<std::string> harvane;
};

// Holds one random stream, one clock and one byte count, which move on with every draw, stamp and
// record. The output therefore depends on the order of calls: adding or moving a single draw
// changes everything generated after it for the same seed.
class Generator {
 public:
  // The multiplication wraps modulo 2^64, so every seed is accepted, and equal seeds give the same
  // starting state.
  explicit Generator(const Options& o) : o_(o), state_(o.seed * 2654435761u + 1) {}

  void run() {
    // The opening separator. Each session writes just the separator after itself, so without this
    // one the first session would have none before it.
    put(std::string(62, '*'));
    // In the size branch, the reserve is the last session's activity plus login, log-off and
    // separator: 41 records or 2624 bytes by default. The other 50 records cover one more random
    // session, which takes at most 42 + 3 = 45. So another session starts only while written_ +
    // 5824 is below the size asked for. The opening separator and the last session are written
    // whatever the size.
    if (o_.sessions > 0) {
      // Counts from 1 because the last of the N sessions is written after the branch; with
      // --sessions 1 this loop does nothing.
      for (std::uint64_t i = 1; i < o_.sessions; ++i) session(pickKind(), activityCount());
    } else {
      // Stop early enough that the last session still fits in the size.
      std::uint64_t reserve = (o_.lastActivity + 3) * 64;
      while (written_ + reserve + 50 * 64 < o_.bytes) session(pickKind(), activityCount());
    }
    // Kept out of the loops so that its kind and length are exactly the ones asked for and not
    // drawn.
    session(o_.lastKind, o_.lastActivity);
    std::fflush(stdout);
  }

  // Writes straight to standard output and not through put, so written_ is free to serve
  // historySession as the position in an imagined caller log.
  void history() {
    const auto header = harvane::record::encode(harvane::record::currentHistoryHeader());
    std::fwrite(header.data(), 1, header.size(), stdout);
    // 2026-01-01 00:00 (or the first day asked for) in the board's zone,
    // one hour east of UTC.
    constexpr std::int32_t kOffset = 3600;
    // 20454 days after 1970-01-01 is 2026-01-01. Subtracting the offset turns local midnight into
    // UTC: 20454 * 86400 - 3600 = 1767222000, which is 23:00 UTC on the day before.
    const std::uint32_t start = static_cast<std::uint32_t>(o_.firstDay.value_or(20454) * 86400 - kOffset);
    std::uint32_t recordedAt = start;
    // Over a number of days, each session at a moment of its own share of them.
    const std::uint64_t step = o_.days && *o_.history > 0 ? *o_.days * 86400 / *o_.history : 0;
    // The step is the whole seconds each session gets: 1000 sessions over 7 days give 604800 /
    // 1000 = 604. It is 0 when no days were given or when there are more sessions than seconds,
    // and then the random gaps below are used. The test for an empty history keeps the division
    // from having a zero divisor.
    for (std::uint64_t i = 0; i < *o_.history; ++i) {
      if (step > 0) {
        // Session i falls somewhere in its own slot, from i * step up to but not including (i + 1)
        // * step. Slots don't overlap, so the recorded times rise without sorting.
        recordedAt = static_cast<std::uint32_t>(start + i * step + below(static_cast<std::uint32_t>(step)));
      } else {
        // A gap of 1 to 9 minutes plus 0 to 59 seconds, so 60 to 599 seconds after the session
        // before. The first session is also moved on from the start by such a gap.
        recordedAt += 60 * (1 + below(9)) + below(60);
      }
      // The entry's stamp is in UTC with the offset beside it, while the session's own dates and
      // times are on the board's clock, hence the added offset.
      const harvane::record::HistoryEntry entry{{recordedAt, kOffset}, historySession(recordedAt + kOffset)};
      const auto bytes = harvane::record::encode(entry);
      std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    }
    std::fflush(stdout);
  }

 private:
  // A linear congruential generator modulo 2^64. The low bits of such a generator repeat after
  // short periods, so the top 31 bits are returned, a value from 0 to 2^31 - 1.
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // Gives 0 to n - 1; n must not be 0.
  std::uint32_t below(std::uint32_t n) { return next() % n; }

  // A caller's name: from --names when given, else from the built-in ones.
  std::string callerName(const char* const* builtIn, std::uint32_t count) {
    // Either way exactly one number is drawn, so giving --names changes the names but does not
    // shift the random values that follow. The count must not exceed the length of the built-in
    // array.
    if (o_.names.empty()) return builtIn[below(count)];
    return o_.names[below(static_cast<std::uint32_t>(o_.names.size()))];
  }

  // Lays the weights end to end and sees where one draw lands. With 70:20:10 the draw is 0 to 99:
  // 0 to 69 is a caller, 70 to 89 incoming mail, 90 to 99 a mail run. A weight of 0 leaves no room
  // for its kind.
  int pickKind() {
    unsigned total = o_.mix[0] + o_.mix[1] + o_.mix[2];
    unsigned r = below(total == 0 ? 1 : total);
    return r < o_.mix[0] ? 0 : r < o_.mix[0] + o_.mix[1] ? 1 : 2;
  }
  // 3 to 42 activity records. The size branch of run counts on this upper bound, so raising it
  // means raising the 50 records held back there.
  std::uint64_t activityCount() { return 3 + below(40); }

  // Log records must go through here, because run stops at the requested size by reading written_.
  void put(const std::string& text) {
    harvane::session::Line line = harvane::session::makeLine(text);
    std::fwrite(line.data(), 1, line.size(), stdout);
    written_ += line.size();
  }

  // Moves the log's clock on by 5 to 94 minutes and formats the new time, so every call gives a
  // later moment. A session calls it once for the login and once for the log-off, which keeps both
  // in order across the whole log.
  std::string stamp() {
    minutes_ += 5 + below(90);
    // Without a first day, a simple calendar is used: 12 months of 28 days, a year of 336 days,
    // starting on 01-01-26. Every date it makes also exists in the real calendar. Minute 50000 is
    // day 34, so month 2, day 7, and 1040 minutes into it: 02-07-26 (17:20).
    std::uint64_t day = minutes_ / 1440;
    unsigned month = static_cast<unsigned>(day / 28 % 12) + 1;
    unsigned mday = static_cast<unsigned>(day % 28) + 1;
    unsigned year = static_cast<unsigned>(26 + day / 336) % 100;
    if (o_.firstDay) {
      // Days of the calendar from the first day asked for.
      const harvane::query::CivilDate d = harvane::query::civilFromDays(*o_.firstDay + static_cast<std::int64_t>(day));
      month = static_cast<unsigned>(d.month);
      mday = static_cast<unsigned>(d.day);
      year = static_cast<unsigned>(d.year % 100);
    }
    char text[32];
    // Month, day, year: the order differs from the packed dates that historySession stores.
    std::snprintf(text, sizeof text, "%02u-%02u-%02u (%02u:%02u)", month, mday, year,
                  static_cast<unsigned>(minutes_ % 1440 / 60), static_cast<unsigned>(minutes_ % 60));
    return text;
  }

  // Writes activity + 3 records: login, activity, log-off, separator. The size reserve in run
  // relies on that 3.
  void session(int kind, std::uint64_t activity) {
    static const char* const kNames[] = {"ANNA LEE", "MARTA KOWALSKA", "PER OLAV NILSEN", "JOHN SMITH",
                                         "ELENA RUIZ GARCIA", "LI WEI"};
    static const char* const kPlaces[] = {"OSLO, NORWAY", "GDANSK, POLAND", "* NEW USER *", "LEEDS, UK",
                                          "SEVILLA, SPAIN", "TAIPEI"};
    static const unsigned kRates[] = {2400, 9600, 14400, 28800, 33600, 57600};
    if (kind == 0) {
      put(stamp() + " (" + std::to_string(1 + below(16)) + ") " + callerName(kNames, 6) + " (" +
          std::to_string(kRates[below(6)]) + ") at: " + kPlaces[below(6)]);
    } else if (kind == 1) {
      put(stamp() + " Beginning incoming mail transfer.");
    } else {
      put(stamp() + " Beginning mail run with 2:201/" + std::to_string(below(999)));
    }
    for (std::uint64_t i = 0; i < activity; ++i) put(activityLine(kind));
    // Three callers in four log off normally. Mail sessions always end as disconnected, and for
    // them the && skips the draw.
    put(stamp() + (kind == 0 && below(4) != 0 ? " Off Normally" : " Disconnected"));
    // Closes this session and at the same time divides it from the next one.
    put(std::string(62, '*'));
  }

  // A session that ended at `local`, seconds of the board's clock.
  harvane::record::SessionRecord historySession(std::uint32_t local) {
    // The bytes \x94 and \x81 are o and u with two dots in code page 437, so the history holds
    // text outside ASCII. A hex escape swallows every hex digit after it, so a new name with a
    // letter from A to F right after one needs its string split there.
    static const char* const kNames[] = {"ANNA LEE", "MARTA KOWALSKA", "PER OLAV NILSEN", "JOHN SMITH",
                                         "ELENA RUIZ GARCIA", "LI WEI", "J\x94RG M\x81LLER", "SAM O'HARA"};
    static const char* const kPlaces[] = {"OSLO, NORWAY", "GDANSK, POLAND", "LEEDS, UK", "SEVILLA, SPAIN",
                                          "TAIPEI", "K\x94LN, GERMANY"};
    static const char* const kSystems[] = {"THE NORTHERN HUB", "FIDO POINT 2:201/330.7", "BALTIC ECHO"};
    harvane::record::SessionRecord r;
    const int kind = pickKind();
    // The record counts kinds from 1, the generator from 0: a caller is stored as 1, incoming mail
    // as 2, a mail run as 3.
    r.kind = static_cast<std::int16_t>(kind + 1);
    const std::uint32_t nodes = static_cast<std::uint32_t>(o_.nodes.value_or(8));
    // Callers use the full range of nodes, mail just the first two, or node 1 alone on a board
    // with one node. The result fits 16 bits because parse limits --nodes to 32767.
    r.node = static_cast<std::int16_t>(1 + below(kind == 0 ? nodes : std::min(2u, nodes)));
    if (kind == 0) {
      harvane::record::storeText(r.userName, callerName(kNames, 8).c_str());
      harvane::record::storeText(r.location, kPlaces[below(6)]);
      // Doubles 2400 up to four times: 2400, 4800, 9600, 19200 or 38400.
      r.connectRate = static_cast<std::int32_t>(2400u << below(5));
      r.security = static_cast<std::int16_t>(10 + below(100));
      // One caller in twenty is new, and one in ten has used the chat.
      r.newUser = below(20) == 0;
      r.chatUsed = below(10) == 0;
      r.messagesLeft = static_cast<std::int16_t>(below(4));
    } else {
      harvane::record::storeText(r.userName, kSystems[below(3)]);
      harvane::record::storeText(r.location, kPlaces[below(6)]);
    }
    r.downloads = static_cast<std::int16_t>(below(4));
    // One size is drawn and multiplied by the count, so no downloads means 0 bytes. The largest
    // value, 3 * 500999 = 1502997, fits the signed 32-bit field easily.
    r.downloadBytes = static_cast<std::int32_t>(r.downloads * (1000 + below(500000)));
    // Two sessions in three skip uploads outright, and the rest draw 0 to 2, so uploads are rarer
    // than downloads.
    r.uploads = static_cast<std::int16_t>(below(3) == 0 ? below(3) : 0);
    r.uploadBytes = static_cast<std::int32_t>(r.uploads * (1000 + below(200000)));
    // The session began 1 to 60 whole minutes before its end, so it may start on the previous day;
    // that is why start and end get their dates separately.
    const std::uint32_t start = local - 60 * (1 + below(60));
    // Packs a date as year, day, month, two digits each, with the day before the month: 5 March
    // 2026 becomes 26 * 10000 + 5 * 100 + 3 = 260503.
    auto hostDate = [](std::uint32_t t) {
      const harvane::query::CivilDate d = harvane::query::civilFromDays(t / 86400);
      return static_cast<std::int32_t>(d.year % 100 * 10000 + d.day * 100 + d.month);
    };
    r.startDate = hostDate(start);
    // Minutes since midnight, 0 to 1439, with the seconds dropped.
    r.startTime = static_cast<std::int32_t>(start % 86400 / 60);
    r.endDate = hostDate(local);
    r.endTime = static_cast<std::int32_t>(local % 86400 / 60);
    // No log is written in this mode. The position moves on by 4 to 43 records of 64 bytes, so the
    // sessions claim adjoining, non-overlapping ranges that are multiples of the record size.
    r.logStart = static_cast<std::uint32_t>(written_);
    written_ += 64 * (4 + below(40));
    r.logEnd = static_cast<std::uint32_t>(written_);
    return r;
  }

  std::string activityLine(int kind) {
    char text[80];
    // Callers draw 0 to 7 and so never reach the last two cases, the received packet and the
    // default, which are for mail. The indent of each text sets it apart from the dated records.
    switch (below(kind == 0 ? 8 : 10)) {
      case 0: return "      Caller Security: " + std::to_string(10 + below(100));
      case 1: return "      Message Left: To SYSOP (Private)";
      case 2:
        // %03u pads the lower part to three digits: 12 and 7 are printed as 12.007.
        std::snprintf(text, sizeof text, "      Batch Dnld: %u Bytes: %u.%03u Avg. CPS: 3.120", 1 + below(9),
                      below(5000), below(1000));
        return text;
      case 3:
        std::snprintf(text, sizeof text, "      Batch Upld: %u Bytes: %u.%03u Avg. CPS: 2.840", 1 + below(3),
                      below(900), below(1000));
        return text;
      case 4:
        // Mail systems do not chat.
        if (kind != 0) return "      Connected to BALTIC ECHO";
        return "      Node CHAT entered at 22:58";
      case 5: return "      Opened Door: TRADEWARS";
      case 6: return "      Read messages in conference 1";
      case 7: return "      Viewed file list";
      case 8:
        // A draw has 31 bits, so the name always has eight hex digits, the first of them 0 to 7.
        std::snprintf(text, sizeof text, "      MAIL\\IN\\%08X.PKT received.", next());
        return text;
      default: return "      Connected to THE NORTHERN HUB";
    }
  }

  // A reference, not a copy: the options must outlive the generator. In main they do, since each
  // generator lives for one statement.
  const Options& o_;
  std::uint64_t state_;
  // Bytes of the log so far: real ones in run, imagined ones in history.
  std::uint64_t written_ = 0;
  // The log's clock, in minutes from midnight of the first day. history doesn't use it and keeps
  // its own time in seconds.
  std::uint64_t minutes_ = 0;
};

const char* const kUsage =
    "Usage: harvane-loggen (--sessions N | --bytes B) [--mix C:I:M] [--last-activity N]\n"
    "                      [--last-kind caller|incoming|mailrun] [--seed S] > LOG\n"
    "Writes a caller log: N sessions, or as many as fit in B bytes (K, M, G allowed),\n"
    "of kinds mixed C:I:M (default 70:20:10), the last one with N activity records\n"
    "(default 38) and of the given kind (default caller).\n"
    "       harvane-loggen --history N [--mix C:I:M] [--seed S] [--date DATE] [--days D]\n"
    "                      [--nodes N] [--names FILE] > HISTORY\n"
    "Writes a history file of N sessions instead.\n"
    "       harvane-loggen --board DIR [--nodes N] [--date DATE] [--days D] [--calls N]\n"
    "                      [--mail-nodes N] [--names FILE] [--seed S] [--config FILE]\n"
    "                      [--harvane PROGRAM]\n"
    "Plays a trial board in DIR (a copy of example/, say): N nodes (default 3) over D\n"
    "days (default 7), each session appended to its node's caller log and followed\n"
    "by a run of harvane at the time it ended.\n"
    "\n"
    "  --date DATE    the first day of the sessions, YYYY-MM-DD (default 2026-01-01)\n"
    "  --days D       spread the history's sessions evenly over D days; with --board,\n"
    "                 the days played (1 to 3660)\n"
    "  --nodes N      callers on nodes 1 to N, mail on 1 and 2 (default 8); with\n"
    "                 --board, the nodes played (1 to 64)\n"
    "  --names FILE   the callers' names, one a line (code page 437); with --board,\n"
    "                 the regulars first, then new users\n"
    "  --calls N      with --board: callers' sessions a day on the board, on average\n"
    "                 (0.1 to 1000, in tenths; default 30)\n"
    "  --mail-nodes N with --board: mail on nodes 1 to N (0 for none, default 1)\n"
    "  --config FILE  with --board: the board configuration in DIR (default board.cfg)\n"
    "  --harvane PROGRAM  with --board: the harvane to run (default: the one beside\n"
    "                 this program, or harvane from PATH)\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "An option's value may follow it (--seed 7) or be joined to it with '=' (--seed=7).\n";

using harvane::tools::UsageError;

// Reads a decimal number with at most one suffix, in powers of 1024: 64K is 65536, while 64KB is
// refused. Every option read through here takes the suffixes, so --sessions 2K means 2048.
std::uint64_t number(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  std::uint64_t n = std::strtoull(begin, &end, 10);
  // An end still at the beginning means no digits were found. The minus sign needs its own test
  // because strtoull accepts it and returns the negated value as a huge unsigned number.
  if (end == begin || *begin == '-') throw UsageError{"expected a number, not '" + text + "'"};
  if (*end == 'K') n <<= 10, ++end;
  else if (*end == 'M') n <<= 20, ++end;
  else if (*end == 'G') n <<= 30, ++end;
  if (*end != '\0') throw UsageError{"expected a number, not '" + text + "'"};
  return n;
}

// --mix: three whole numbers C:I:M, the weights of the kinds, at least one
// of them not 0 (with all three 0 every session would be a mail run).
void parseMix(const std::string& text, unsigned (&mix)[3]) {
  constexpr unsigned long kMost = 1000000;
  const std::string wrong = "--mix needs three whole numbers C:I:M, each at most 1000000, not '" + text + "'";
  std::size_t at = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    // The third part takes the whole rest of the text, so a fourth weight isn't ignored: in
    // 1:2:3:4 it is "3:4", which the digit test refuses. A missing colon gives an empty part,
    // refused as well.
    const std::size_t end = i < 2 ? text.find(':', at) : text.size();
    const std::string part = end == std::string::npos ? std::string() : text.substr(at, end - at);
    if (part.empty() || part.size() > 7 || part.find_first_not_of("0123456789") != std::string::npos) {
      throw UsageError{wrong};
    }
    // At most seven digits get this far, so stoul can't run out of range or meet a sign or space.
    const unsigned long weight = std::stoul(part);
    if (weight > kMost) throw UsageError{wrong};
    mix[i] = static_cast<unsigned>(weight);
    at = end + 1;
  }
  // The sum is at most 3000000, so it can't wrap round to 0 here or in pickKind.
  if (mix[0] + mix[1] + mix[2] == 0) {
    throw UsageError{"--mix needs at least one weight that is not 0, not '" + text + "'"};
  }
}

// A count that must not be 0.
std::uint64_t atLeastOne(const std::string& option, const std::string& text) {
  // Needed for --sessions and --bytes, where a stored 0 would look as if the option had not been
  // given.
  const std::uint64_t n = number(text);
  if (n == 0) throw UsageError{option + " must be at least 1, not '" + text + "'"};
  return n;
}

// The callers' names of --names: one a line, in code page 437 as a caller
// log holds them, blank lines left out, each cut to the 25 bytes a session
// record keeps.
std::vector<std::string> readNames(const std::string& path) {
  // Binary mode passes the bytes on unchanged on every platform, which is why the carriage return
  // of a CR LF line is removed by hand below.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw UsageError{"--names: can't open " + path + ": " + std::strerror(errno)};
  std::vector<std::string> names;
  std::string line;
  // The second half of the condition gives a last line without a newline one more pass after the
  // end of the file, so its name is kept too.
  for (int c; (c = std::fgetc(f)) != EOF || !line.empty();) {
    if (c == EOF || c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) names.push_back(line.substr(0, 25));
      line.clear();
      if (c == EOF) break;
    } else if (line.size() < 1000) {
      // Only the first 25 bytes of a line are used. The limit of 1000 merely keeps a file without
      // line breaks from filling memory; the excess is read and dropped.
      line += static_cast<char>(c);
    }
  }
  std::fclose(f);
  // An empty list would make callerName fall back to the built-in names without a word.
  if (names.empty()) throw UsageError{"--names: " + path + " holds no name"};
  return names;
}

enum class Asked { Run, Help, Version };

// A number from `least` to `most`, for `option`.
std::uint64_t within(const std::string& option, const std::string& text, std::uint64_t least, std::uint64_t most,
                     const char* what) {
  const std::uint64_t n = number(text);
  if (n < least || n > most) {
    throw UsageError{option + " needs a number of " + what + " from " + std::to_string(least) + " to " +
                     std::to_string(most) + ", not '" + text + "'"};
  }
  return n;
}

// --calls: a number of sessions a day with at most one decimal, in tenths.
std::uint64_t tenths(const std::string& text) {
  // Works on the text and not on a floating-point value, so tenths are exact: "2.5" is split into
  // "2" and "5" and gives 25, and "30" gets the part "0" and gives 300. Both ".5" and "1.25" are
  // refused.
  const std::string wrong = "--calls needs a number of sessions a day from 0.1 to 1000, in tenths, not '" + text + "'";
  const std::size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string part = dot == std::string::npos ? "0" : text.substr(dot + 1);
  if (whole.empty() || whole.size() > 4 || part.size() != 1 ||
      (whole + part).find_first_not_of("0123456789") != std::string::npos) {
    throw UsageError{wrong};
  }
  const std::uint64_t n = std::stoull(whole) * 10 + std::stoull(part);
  if (n < 1 || n > harvane::tools::kMostCallTenths) throw UsageError{wrong};
  return n;
}

// Runs after parse has read the shared options. It doesn't test for --nodes 0, since parse has
// already refused it; here just the tighter upper limit of the board is added.
Asked parseBoard(Options& o, const std::string& board, const std::string& calls, const std::string& mailNodes,
                 const std::string& config, const std::string& harvane) {
  if (o.history || o.sessions != 0 || o.bytes != 0) throw UsageError{"--board excludes --history, --sessions and --bytes"};
  o.board = board;
  if (o.days && (*o.days < 1 || *o.days > harvane::tools::kMostDays)) {
    throw UsageError{"--days needs a number of days from 1 to " + std::to_string(harvane::tools::kMostDays)};
  }
  if (o.nodes && *o.nodes > harvane::tools::kMostNodes) {
    throw UsageError{"--nodes needs a number of nodes from 1 to " + std::to_string(harvane::tools::kMostNodes)};
  }
  if (!calls.empty()) o.callTenths = tenths(calls);
  if (!mailNodes.empty()) o.mailNodes = within("--mail-nodes", mailNodes, 0, harvane::tools::kMostNodes, "nodes");
  // Limits the total number of sessions, which the separate limits on days and calls don't. With
  // the defaults it is 7 * 300 = 2100 tenths, or 210 sessions. The defaults 7 and 300 must match
  // those in playBoard, or the limit is checked against a different game from the one played.
  if (o.days.value_or(7) * o.callTenths.value_or(300) > harvane::tools::kMostCallTenthsInAll) {
    throw UsageError{"--days times --calls is at most " + std::to_string(harvane::tools::kMostCallTenthsInAll / 10) +
                     " (each session is a run of harvane)"};
  }
  if (!config.empty()) o.boardConfiguration = config;
  if (!harvane.empty()) o.harvane = harvane;
  return Asked::Run;
}

Asked parse(int argc, char** argv, Options& o) {
  harvane::tools::Arguments arguments("harvane-loggen");
  CLI::App& app = arguments.app();
  bool help = false;
  bool version = false;
  // Values are taken as text, so that number and its relatives can handle suffixes, ranges and
  // messages. An empty string stands for an option that was not given.
  std::string sessions, bytes, lastActivity, seed, mix, lastKind, history, date, days, nodes, names;
  std::string board, calls, mailNodes, config, harvane;
  app.add_option("--board", board);
  app.add_option("--calls", calls);
  app.add_option("--mail-nodes", mailNodes);
  app.add_option("--config", config);
  app.add_option("--harvane", harvane);
  app.add_option("--date", date);
  app.add_option("--days", days);
  app.add_option("--nodes", nodes);
  app.add_option("--names", names);
  app.add_option("--sessions", sessions);
  app.add_option("--history", history);
  app.add_option("--bytes", bytes);
  app.add_option("--last-activity", lastActivity);
  app.add_option("--seed", seed);
  app.add_option("--mix", mix);
  app.add_option("--last-kind", lastKind);
  app.add_flag("-h,--help", help);
  app.add_flag("-V,--version", version);
  arguments.parse(std::vector<std::string>(argv + 1, argv + argc));
  // Help and version come before any check of the values, so they work even beside options that
  // would be refused.
  if (help) return Asked::Help;
  if (version) return Asked::Version;
  if (!sessions.empty()) o.sessions = atLeastOne("--sessions", sessions);
  if (!bytes.empty()) o.bytes = atLeastOne("--bytes", bytes);
  if (!history.empty()) o.history = number(history);
  if (!lastActivity.empty()) o.lastActivity = number(lastActivity);
  if (!seed.empty()) o.seed = number(seed);
  if (!mix.empty()) parseMix(mix, o.mix);
  if (!lastKind.empty()) {
    // The -1 marks an unknown word and never leaves this block, because the next line throws.
    o.lastKind = lastKind == "caller" ? 0 : lastKind == "incoming" ? 1 : lastKind == "mailrun" ? 2 : -1;
    if (o.lastKind < 0) throw UsageError{"--last-kind is caller, incoming or mailrun"};
  }
  if (!date.empty()) {
    o.firstDay = harvane::query::parseIsoDate(date);
    if (!o.firstDay) throw UsageError{"--date needs a date YYYY-MM-DD, not '" + date + "'"};
  }
  if (!days.empty()) o.days = number(days);
  if (!nodes.empty()) {
    o.nodes = number(nodes);
    // A history entry stores its node in 16 signed bits, which hold at most 32767.
    if (*o.nodes < 1 || *o.nodes > 32767) throw UsageError{"--nodes needs a number of nodes from 1 to 32767"};
  }
  if (!names.empty()) o.names = readNames(names);
  // Board mode leaves here because the checks below would refuse it: it has --days and --nodes
  // without --history, and needs neither --sessions nor --bytes.
  if (!board.empty()) return parseBoard(o, board, calls, mailNodes, config, harvane);
  if (!calls.empty() || !mailNodes.empty() || !config.empty() || !harvane.empty()) {
    throw UsageError{"--calls, --mail-nodes, --config and --harvane need --board"};
  }
  if ((o.days || o.nodes) && !o.history) throw UsageError{"--days and --nodes need --history or --board"};
  if (o.days && *o.days == 0) throw UsageError{"--days needs a number of days from 1"};
  if (o.history && (o.sessions != 0 || o.bytes != 0)) throw UsageError{"--history excludes --sessions and --bytes"};
  if (o.sessions != 0 && o.bytes != 0) throw UsageError{"--sessions and --bytes exclude each other"};
  if (!o.history && o.sessions == 0 && o.bytes == 0) throw UsageError{"give one of --sessions and --bytes"};
  return Asked::Run;
}

// The harvane beside this program when it was started by a path (as from
// the build tree), else the one in PATH.
std::string harvaneBeside(const char* self) {
  // Cuts after the last slash of either style: build/tools/harvane-loggen gives
  // build/tools/harvane. A bare program name has no directory to borrow, so the plain name is
  // returned.
  const std::string path = self;
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "harvane" : path.substr(0, slash + 1) + "harvane";
}

// Turns the options into a BoardPlay, filling in the board's own defaults: 3 nodes here, against 8
// in a history.
int playBoard(const Options& o, const char* self) {
  harvane::tools::BoardPlay play;
  play.directory = *o.board;
  play.boardConfiguration = o.boardConfiguration;
  play.harvane = o.harvane.value_or(harvaneBeside(self));
  play.firstDay = o.firstDay.value_or(20454);
  play.days = o.days.value_or(7);
  play.nodes = static_cast<unsigned>(o.nodes.value_or(3));
  play.mailNodes = static_cast<unsigned>(o.mailNodes.value_or(1));
  play.callTenths = static_cast<unsigned>(o.callTenths.value_or(300));
  play.seed = o.seed;
  play.names = o.names;
  try {
    const harvane::tools::BoardPlayed played = harvane::tools::playBoard(play);
    // The last day is the first plus days less one, since the first day is itself played: 7 days
    // from 2026-01-01 end on 2026-01-07.
    std::printf("Played %" PRIu64 " sessions (%" PRIu64 " of callers, %" PRIu64 " new users among them; %" PRIu64
                " of mail) on %u nodes from %s to %s in %s\n",
                played.callers + played.mail, played.callers, played.newUsers, played.mail, play.nodes,
                harvane::query::isoDate(play.firstDay).c_str(),
                harvane::query::isoDate(play.firstDay + static_cast<std::int64_t>(play.days) - 1).c_str(),
                play.directory.c_str());
  } catch (const harvane::tools::BoardError& e) {
    std::fprintf(stderr, "harvane-loggen: %s\n", e.what());
    return 1;
  }
  // Output is buffered, so a failed write, to a full disk for example, may not show until the
  // flush. Checking both makes it an exit status of 1.
  return std::fflush(stdout) != 0 || std::ferror(stdout) ? 1 : 0;
}

}  // namespace

// Exits with 0 on success, 1 when playing the board or writing the output failed, and 2 for a
// wrong command line.
int main(int argc, char** argv) {
#ifdef _WIN32
  ::_setmode(::_fileno(stdout), _O_BINARY);  // records end in CR LF already
#endif
  Options o;
  Asked asked;
  try {
    asked = parse(argc, argv, o);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "harvane-loggen: %s\nTry 'harvane-loggen --help'.\n", e.message.c_str());
    return 2;
  }
  if (asked == Asked::Help) std::fputs((kUsage + harvane::about::bugsText()).c_str(), stdout);
  if (asked == Asked::Version) std::fputs(harvane::about::versionText("harvane-loggen").c_str(), stdout);
  // Board mode goes first and returns its own status. The two lines after it exclude each other by
  // whether a history was asked for.
  if (asked == Asked::Run && o.board) return playBoard(o, argv[0]);
  if (asked == Asked::Run && o.history) Generator(o).history();
  if (asked == Asked::Run && !o.history) Generator(o).run();
  return std::fflush(stdout) != 0 || std::ferror(stdout) ? 1 : 0;
}
