// harvane-loggen: writes a realistic caller log for benchmarks and tests.
//
//   harvane-loggen (--sessions N | --bytes B) [--mix CALLER:INCOMING:MAILRUN]
//                  [--last-activity N] [--last-kind caller|incoming|mailrun] [--seed S]
//
// The log goes to standard output: 64-byte records, sessions divided by
// separator records, each with a dated login record, activity records and a
// dated log-off record, and a separator at the end. The last session has
// exactly --last-activity activity records (default 38, so 40 records).
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "session/line.h"

namespace {

struct Options {
  std::uint64_t sessions = 0;
  std::uint64_t bytes = 0;
  unsigned mix[3] = {70, 20, 10};
  std::uint64_t lastActivity = 38;
  int lastKind = 0;
  std::uint64_t seed = 1;
};

class Generator {
 public:
  explicit Generator(const Options& o) : o_(o), state_(o.seed * 2654435761u + 1) {}

  void run() {
    put(std::string(62, '*'));
    if (o_.sessions > 0) {
      for (std::uint64_t i = 1; i < o_.sessions; ++i) session(pickKind(), activityCount());
    } else {
      // Stop early enough that the last session still fits in the size.
      std::uint64_t reserve = (o_.lastActivity + 3) * 64;
      while (written_ + reserve + 50 * 64 < o_.bytes) session(pickKind(), activityCount());
    }
    session(o_.lastKind, o_.lastActivity);
    std::fflush(stdout);
  }

 private:
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }

  int pickKind() {
    unsigned total = o_.mix[0] + o_.mix[1] + o_.mix[2];
    unsigned r = below(total == 0 ? 1 : total);
    return r < o_.mix[0] ? 0 : r < o_.mix[0] + o_.mix[1] ? 1 : 2;
  }
  std::uint64_t activityCount() { return 3 + below(40); }

  void put(const std::string& text) {
    harvane::session::Line line = harvane::session::makeLine(text);
    std::fwrite(line.data(), 1, line.size(), stdout);
    written_ += line.size();
  }

  std::string stamp() {
    minutes_ += 5 + below(90);
    std::uint64_t day = minutes_ / 1440;
    unsigned month = static_cast<unsigned>(day / 28 % 12) + 1;
    unsigned mday = static_cast<unsigned>(day % 28) + 1;
    unsigned year = static_cast<unsigned>(26 + day / 336) % 100;
    char text[32];
    std::snprintf(text, sizeof text, "%02u-%02u-%02u (%02u:%02u)", month, mday, year,
                  static_cast<unsigned>(minutes_ % 1440 / 60), static_cast<unsigned>(minutes_ % 60));
    return text;
  }

  void session(int kind, std::uint64_t activity) {
    static const char* const kNames[] = {"ANNA LEE", "MARTA KOWALSKA", "PER OLAV NILSEN", "JOHN SMITH",
                                         "ELENA RUIZ GARCIA", "LI WEI"};
    static const char* const kPlaces[] = {"OSLO, NORWAY", "GDANSK, POLAND", "* NEW USER *", "LEEDS, UK",
                                          "SEVILLA, SPAIN", "TAIPEI"};
    static const unsigned kRates[] = {2400, 9600, 14400, 28800, 33600, 57600};
    if (kind == 0) {
      put(stamp() + " (" + std::to_string(1 + below(16)) + ") " + kNames[below(6)] + " (" +
          std::to_string(kRates[below(6)]) + ") at: " + kPlaces[below(6)]);
    } else if (kind == 1) {
      put(stamp() + " Beginning incoming mail transfer.");
    } else {
      put(stamp() + " Beginning mail run with 2:201/" + std::to_string(below(999)));
    }
    for (std::uint64_t i = 0; i < activity; ++i) put(activityLine(kind));
    put(stamp() + (kind == 0 && below(4) != 0 ? " Off Normally" : " Disconnected"));
    put(std::string(62, '*'));
  }

  std::string activityLine(int kind) {
    char text[80];
    switch (below(kind == 0 ? 8 : 10)) {
      case 0: return "      Caller Security: " + std::to_string(10 + below(100));
      case 1: return "      Message Left: To SYSOP (Private)";
      case 2:
        std::snprintf(text, sizeof text, "      Batch Dnld: %u Bytes: %u.%03u Avg. CPS: 3.120", 1 + below(9),
                      below(5000), below(1000));
        return text;
      case 3:
        std::snprintf(text, sizeof text, "      Batch Upld: %u Bytes: %u.%03u Avg. CPS: 2.840", 1 + below(3),
                      below(900), below(1000));
        return text;
      case 4: return "      Node CHAT entered at 22:58";
      case 5: return "      Opened Door: TRADEWARS";
      case 6: return "      Read messages in conference 1";
      case 7: return "      Viewed file list";
      case 8:
        std::snprintf(text, sizeof text, "      MAIL\\IN\\%08X.PKT received.", next());
        return text;
      default: return "      Connected to THE NORTHERN HUB";
    }
  }

  const Options& o_;
  std::uint64_t state_;
  std::uint64_t written_ = 0;
  std::uint64_t minutes_ = 0;
};

const char* const kUsage =
    "Usage: harvane-loggen (--sessions N | --bytes B) [--mix C:I:M] [--last-activity N]\n"
    "                      [--last-kind caller|incoming|mailrun] [--seed S] > LOG\n"
    "Writes a caller log: N sessions, or as many as fit in B bytes (K, M, G allowed),\n"
    "of kinds mixed C:I:M (default 70:20:10), the last one with N activity records\n"
    "(default 38) and of the given kind (default caller).\n";

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "harvane-loggen: %s\n%s", why, kUsage);
  std::exit(2);
}

std::uint64_t number(const char* text) {
  char* end = nullptr;
  std::uint64_t n = std::strtoull(text, &end, 10);
  if (end == text) usage("expected a number");
  if (*end == 'K') n <<= 10, ++end;
  else if (*end == 'M') n <<= 20, ++end;
  else if (*end == 'G') n <<= 30, ++end;
  if (*end != '\0') usage("expected a number");
  return n;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  ::_setmode(::_fileno(stdout), _O_BINARY);  // records end in CR LF already
#endif
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 >= argc) usage(("missing value for " + a).c_str());
    const char* v = argv[++i];
    if (a == "--sessions") {
      o.sessions = number(v);
    } else if (a == "--bytes") {
      o.bytes = number(v);
    } else if (a == "--last-activity") {
      o.lastActivity = number(v);
    } else if (a == "--seed") {
      o.seed = number(v);
    } else if (a == "--mix") {
      if (std::sscanf(v, "%u:%u:%u", &o.mix[0], &o.mix[1], &o.mix[2]) != 3) usage("--mix needs C:I:M");
    } else if (a == "--last-kind") {
      std::string k = v;
      o.lastKind = k == "caller" ? 0 : k == "incoming" ? 1 : k == "mailrun" ? 2 : -1;
      if (o.lastKind < 0) usage("--last-kind is caller, incoming or mailrun");
    } else {
      usage(("unknown argument " + a).c_str());
    }
  }
  if ((o.sessions == 0) == (o.bytes == 0)) usage("give one of --sessions and --bytes");
  Generator(o).run();
  return std::ferror(stdout) ? 1 : 0;
}
