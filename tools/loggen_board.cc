#include "tools/loggen_board.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "callerlog/board_config.h"
#include "platform/child.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "query/calendar.h"
#include "session/line.h"

namespace harvane::tools {
namespace {

namespace fs = std::filesystem;

// Long past what a run takes (it waits at most 10 s for callerlog.dat), so
// that only a run that hangs stops the play.
constexpr std::chrono::seconds kRunLimit{300};

// How busy each hour of the day is: quiet nights, a little in the morning,
// more after work, the peak in the evening.
constexpr unsigned kHourWeights[24] = {4, 2, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 7, 6, 6, 7, 9, 12, 16, 20, 23, 21, 15, 8};

// Callers' names and places in capitals, as boards keep them, in code page
// 437: Ö is 0x99 and Ü 0x9A.
const char* const kFirstNames[] = {"ANNA", "PER", "MARTA", "JOHN", "ELENA", "LI", "OLA", "KARIN", "SAM", "INGRID",
                                   "TOMASZ", "MAREK", "SIGRID", "PAUL", "NINA", "ERIK", "HANNA", "JAN", "ASTRID",
                                   "MIGUEL", "LUCIA", "DAVID", "EVA", "KNUT", "LARS", "ROSA", "IVAN", "J\x99RG",
                                   "BJ\x99RN", "AGNES", "PETER", "SOFIA"};
const char* const kLastNames[] = {"LEE", "NILSEN", "KOWALSKA", "SMITH", "RUIZ", "WEI", "NORDMANN", "BERG", "O'HARA",
                                  "DAHL", "NOWAK", "LUND", "HANSEN", "JONES", "M\x9ALLER", "STRAND", "VIK", "GARCIA",
                                  "BROWN", "HAUGEN", "MOEN", "BAKKE", "SOLBERG", "WILSON", "ZIELINSKI", "EK", "HOLM",
                                  "FISCHER", "KING", "LIE", "NYGAARD", "TAYLOR"};
const char* const kPlaces[] = {"OSLO, NORWAY", "BERGEN, NORWAY", "GDANSK, POLAND", "LEEDS, UK", "SEVILLA, SPAIN",
                               "TAIPEI", "K\x99LN, GERMANY", "TROMSO, NORWAY", "MALMO, SWEDEN", "AARHUS",
                               "KRAKOW, POLAND", "YORK, UK", "TURKU, FINLAND", "BODO, NORWAY"};
const unsigned kRates[] = {2400, 9600, 14400, 19200, 28800, 28800, 33600, 33600, 33600, 57600};
const int kSecurities[] = {20, 20, 20, 30, 30, 50, 100};
const char* const kDoors[] = {"TRADEWARS", "LORD", "BRE", "USURPER"};
const char* const kMailSystems[] = {"THE NORTHERN HUB", "FIDO POINT 2:201/330.7", "BALTIC ECHO", "NORDIC NET 2:203/12"};
const char* const kMailCities[] = {"Tromso, Norway", "Narvik", "Riga, Latvia", "Umea, Sweden"};

struct Caller {
  std::string name;
  std::string place;
  unsigned rate = 0;
  int security = 0;
  unsigned weight = 1;
  unsigned downloads = 0;  // in 100, how often a call downloads
  unsigned uploads = 0;
  unsigned messages = 0;
  bool calledBefore = true;
};

struct Session {
  std::int64_t start = 0;  // local seconds, on the minute
  std::int64_t end = 0;    // the log-off's minute
  std::int64_t runAt = 0;  // when harvane runs after it, in the minute behind the log-off
  unsigned node = 0;
  bool mail = false;
  bool newUser = false;
  std::string name;
  std::vector<std::string> records;  // the login to the log-off, without the separator
  std::vector<std::pair<std::string, std::uint32_t>> files;  // mail files to make: as logged, and size
};

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed * 2654435761u + 0x5eed) {}
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  unsigned below(unsigned n) { return n == 0 ? 0 : next() % n; }
  bool percent(unsigned p) { return below(100) < p; }

 private:
  std::uint64_t state_;
};

// "1.234.567": numbers as the host groups them.
std::string grouped(std::uint32_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

// "12-21-26 (18:02)": the date and time a dated record starts with.
std::string stamp(std::int64_t local) {
  const query::CivilDate d = query::civilFromDays(query::floorDiv(local, 86400));
  const auto minute = static_cast<int>(query::floorMod(local, 86400) / 60);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d (%02d:%02d)", d.month, d.day, static_cast<int>(d.year % 100),
                minute / 60, minute % 60);
  return text;
}

std::string hhmm(std::int64_t local) { return stamp(local).substr(10, 5); }

class Board {
 public:
  explicit Board(const BoardPlay& play) : play_(play), rng_(play.seed) {
    const unsigned regulars = std::min(300u, 8 + play.callTenths / 20 + 2 * play.nodes);
    if (!play.names.empty()) {
      namesLeft_.assign(play.names.rbegin(), play.names.rend());
    }
    for (unsigned i = 0; i < regulars; ++i) {
      auto name = freshName();
      if (!name) break;
      Caller c = newCaller(*name);
      // A few call every day or two, most now and then.
      c.weight = 60 / (i + 1) + 1;
      callers_.push_back(c);
    }
    if (callers_.empty()) throw BoardError("no name for a caller");
  }

  // The sessions that start on `day` (or are pushed past its end by a
  // busy node), each on a node free at its start.
  std::vector<Session> day(std::int64_t day) {
    struct Arrival {
      std::int64_t at;
      int kind;  // 0 a caller, 1 incoming mail, 2 a mail run
      unsigned node;
    };
    std::vector<Arrival> arrivals;
    const std::int64_t midnight = day * 86400;
    // Weekends are busier.
    const std::int64_t weekday = query::floorMod(day + 4, 7);  // 0 is Sunday
    const unsigned trials = 4 * play_.callTenths + (weekday == 0 || weekday == 6 ? play_.callTenths : 0);
    unsigned count = 0;
    for (unsigned i = 0; i < trials; ++i) count += rng_.below(40) == 0;
    for (unsigned i = 0; i < count; ++i) arrivals.push_back({midnight + hourOfCall() * 3600 + rng_.below(60) * 60, 0, 0});
    const unsigned mailNodes = std::min(play_.mailNodes, play_.nodes);
    for (unsigned node = 1; node <= mailNodes; ++node) {
      // The nightly mail run, on most nights; the hub's calls in now and
      // then. A board of few calls has little mail, and fewer runs of it.
      const unsigned often = std::min(60u, 10 + play_.callTenths / 2);
      if (rng_.percent(often)) arrivals.push_back({midnight + (2 * 60 + rng_.below(150)) * 60, 2, node});
      const unsigned incoming = play_.callTenths / 100 + (rng_.percent(often * 2 / 3) ? 1 : 0);
      for (unsigned i = 0; i < incoming; ++i) arrivals.push_back({midnight + rng_.below(1440) * 60, 1, node});
    }
    std::stable_sort(arrivals.begin(), arrivals.end(), [](const Arrival& a, const Arrival& b) { return a.at < b.at; });
    std::vector<Session> out;
    for (const Arrival& a : arrivals) {
      unsigned node = a.node;
      if (a.kind == 0 && rng_.below(3) == 0) {
        // Some dial a node's own number, and wait for it when it is busy.
        node = 1 + rng_.below(play_.nodes);
      } else if (a.kind == 0) {
        // The first line free, as a hunt group gives them; else the one
        // free soonest.
        node = 1;
        for (unsigned n = 1; n <= play_.nodes; ++n) {
          if (freeAt(n) <= a.at) {
            node = n;
            break;
          }
          if (freeAt(n) < freeAt(node)) node = n;
        }
      }
      Session s;
      s.node = node;
      s.start = std::max(a.at, freeAt(node));
      if (a.kind == 0) {
        caller(s);
      } else {
        mail(s, a.kind == 2);
      }
      free_[node] = s.end + 60 * (1 + rng_.below(3));
      out.push_back(std::move(s));
    }
    return out;
  }

 private:
  std::int64_t freeAt(unsigned node) const {
    auto it = free_.find(node);
    return it == free_.end() ? 0 : it->second;
  }

  unsigned hourOfCall() {
    unsigned total = 0;
    for (unsigned w : kHourWeights) total += w;
    unsigned r = rng_.below(total);
    unsigned hour = 0;
    while (r >= kHourWeights[hour]) r -= kHourWeights[hour++];
    return hour;
  }

  // The next name no caller has: from --names in their order, else made of
  // the built-in first and last names.
  std::optional<std::string> freshName() {
    if (!play_.names.empty()) {
      if (namesLeft_.empty()) return std::nullopt;
      std::string name = namesLeft_.back();
      namesLeft_.pop_back();
      return name;
    }
    constexpr unsigned kFirst = sizeof kFirstNames / sizeof *kFirstNames;
    constexpr unsigned kLast = sizeof kLastNames / sizeof *kLastNames;
    if (used_.size() >= kFirst * kLast) return std::nullopt;
    for (;;) {
      std::string name = std::string(kFirstNames[rng_.below(kFirst)]) + " " + kLastNames[rng_.below(kLast)];
      if (used_.insert(name).second) return name;
    }
  }

  Caller newCaller(const std::string& name) {
    Caller c;
    c.name = name;
    c.place = kPlaces[rng_.below(sizeof kPlaces / sizeof *kPlaces)];
    c.rate = kRates[rng_.below(sizeof kRates / sizeof *kRates)];
    c.security = kSecurities[rng_.below(sizeof kSecurities / sizeof *kSecurities)];
    c.downloads = 10 + rng_.below(60);
    c.uploads = rng_.below(25);
    c.messages = rng_.below(4);
    used_.insert(name);
    return c;
  }

  Caller& whoCalls() {
    // Now and then someone calls for the first time, and may come back.
    if (rng_.below(20) == 0) {
      if (auto name = freshName()) {
        Caller c = newCaller(*name);
        c.security = 10;
        c.weight = 3;
        c.calledBefore = false;
        callers_.push_back(c);
        return callers_.back();
      }
    }
    unsigned total = 0;
    for (const Caller& c : callers_) total += c.weight;
    unsigned r = rng_.below(total);
    for (Caller& c : callers_) {
      if (r < c.weight) return c;
      r -= c.weight;
    }
    return callers_.back();
  }

  void caller(Session& s) {
    Caller& c = whoCalls();
    const bool first = !c.calledBefore;
    c.calledBefore = true;
    const unsigned minutes = 3 + rng_.below(15) + rng_.below(30);
    s.end = s.start + minutes * 60;
    s.newUser = first;
    s.name = c.name;
    s.records.push_back(stamp(s.start) + " (" + std::to_string(s.node) + ") " + c.name + " (" + std::to_string(c.rate) +
                        ") at: " + (first ? "* NEW USER *" : c.place));
    s.records.push_back("      Caller Security: " + std::to_string(first ? 10 : c.security));
    if (first) {
      // A new user is given the board's usual level for the next call.
      c.security = 20;
      s.records.push_back("      New user questionnaire completed");
    }
    if (rng_.percent(60)) s.records.push_back("      Read messages in conference " + std::to_string(1 + rng_.below(5)));
    const unsigned messages = rng_.below(c.messages + 1);
    for (unsigned i = 0; i < messages; ++i) {
      s.records.push_back(rng_.percent(50) ? "      Message Left: To ALL (Public)" : "      Message Left: To SYSOP (Private)");
    }
    // What the line carries in the time of the call, a little under its rate.
    const std::uint32_t cps = c.rate / 10 * (85 + rng_.below(10)) / 100;
    const std::uint32_t most = cps * minutes * 60 / 2;
    if (rng_.percent(c.downloads)) s.records.push_back(batch("Dnld", 1 + rng_.below(6), most, cps));
    if (rng_.percent(c.uploads)) s.records.push_back(batch("Upld", 1 + rng_.below(2), most / 3, cps));
    if (rng_.percent(25)) s.records.push_back("      Viewed file list");
    if (rng_.percent(15)) s.records.push_back(std::string("      Opened Door: ") + kDoors[rng_.below(4)]);
    if (rng_.percent(3)) s.records.push_back("      Node CHAT entered at " + hhmm(s.start + 60 * rng_.below(minutes)));
    s.records.push_back(stamp(s.end) + (rng_.percent(85) ? " Off Normally" : " Disconnected (Carrier Lost)"));
    s.runAt = s.end + 5 + rng_.below(50);
  }

  std::string batch(const char* way, unsigned files, std::uint32_t most, std::uint32_t cps) {
    const std::uint32_t bytes = std::max<std::uint32_t>(1000, std::min<std::uint32_t>(most, 600000 * files) / 100 *
                                                                  (20 + rng_.below(80)));
    return std::string("      Batch ") + way + ": " + std::to_string(files) + " Bytes: " + grouped(bytes) +
           " Avg. CPS: " + grouped(cps);
  }

  // A file of a mail session, under a name no other session of the play
  // has and no file of the board has, so that its size stays as the run
  // measured it.
  std::string mailFile(const char* folder, const char* extension) {
    for (;;) {
      char name[48];
      std::snprintf(name, sizeof name, "%s\\%08X.%s", folder, 0xA1000000u + mailFiles_++, extension);
      if (!fs::exists(platform::nativePath(name))) return name;
    }
  }

  void mail(Session& s, bool mailRun) {
    const unsigned system = rng_.below(sizeof kMailSystems / sizeof *kMailSystems);
    s.mail = true;
    s.name = kMailSystems[system];
    s.end = s.start + 60 * (1 + rng_.below(mailRun ? 6 : 4));
    s.records.push_back(stamp(s.start) + (mailRun ? " Beginning mail run with 2:201/330" : " Beginning incoming mail transfer."));
    s.records.push_back(std::string("      Connected to ") + kMailSystems[system]);
    s.records.push_back(std::string("      EMSI City: ") + kMailCities[system]);
    // Packets, which a run does not count, and now and then a file, which
    // it counts with its size on the disk: made here, so that it is there.
    const auto file = [&](const char* folder, const char* extension, const char* way, std::uint32_t most) {
      const std::string name = mailFile(folder, extension);
      if (std::string_view(extension) != "PKT") s.files.emplace_back(name, 2000 + rng_.below(most));
      s.records.push_back("      " + name + " " + way);
    };
    if (mailRun) {
      for (unsigned i = 1 + rng_.below(2); i > 0; --i) file("MAIL\\OUT", "PKT", "sent.", 0);
      if (rng_.percent(40)) file("MAIL\\OUT", "ZIP", "sent.", 40000);
      for (unsigned i = rng_.below(3); i > 0; --i) file("MAIL\\IN", "PKT", "received.", 0);
    } else {
      for (unsigned i = 1 + rng_.below(2); i > 0; --i) file("MAIL\\IN", "PKT", "received.", 0);
      if (rng_.percent(50)) file("FILES\\UPLOADS", "ZIP", "received.", 200000);
    }
    s.records.push_back(stamp(s.end) + (mailRun ? " Mail run complete" : " Mail transfer complete"));
    s.runAt = s.end + 5 + rng_.below(50);
  }

  const BoardPlay& play_;
  Rng rng_;
  std::vector<Caller> callers_;
  std::vector<std::string> namesLeft_;  // of --names, the next last
  std::set<std::string> used_;
  std::map<unsigned, std::int64_t> free_;
  std::uint32_t mailFiles_ = 0;
};

void setVariable(const char* name, const std::string& value) {
#ifdef _WIN32
  ::_putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

void writeFile(const std::string& path, const std::string& bytes, const char* mode) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) throw BoardError("can't write " + path + ": " + std::strerror(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const int error = errno;
  if (std::fclose(f) != 0 || !written) throw BoardError("can't write " + path + ": " + std::strerror(written ? errno : error));
}

std::string recordsOf(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    const session::Line line = session::makeLine(text);
    out.append(line.data(), line.size());
  }
  return out;
}

const std::string kSeparator(62, '*');

// Does the board's local clock (of TZ) ever read this time? Not in the
// hour that the change to summer time skips, when no host logs a session.
bool onTheLocalClock(std::int64_t local) {
  const auto t = platform::fromLocalText(query::isoDateTime(local));
  std::tm tm{};
  const auto minute = query::floorMod(local, 86400) / 60;
  return t && platform::localTime(*t, tm) && tm.tm_hour * 60 + tm.tm_min == minute;
}

}  // namespace

BoardPlayed playBoard(const BoardPlay& play) {
  // The program's own path holds before the current directory changes.
  std::string harvane = play.harvane;
  if (harvane.find_first_of("/\\") != std::string::npos) harvane = fs::absolute(harvane).string();
  std::error_code error;
  fs::current_path(play.directory, error);
  if (error) throw BoardError("can't enter the board's directory " + play.directory + ": " + error.message());
  if (fs::exists("callerlog.dat")) {
    throw BoardError(play.directory + " holds callerlog.dat: board mode plays a new board, and never a board that "
                     "has sessions recorded");
  }
  std::string base;
  try {
    base = callerlog::readCallerLogBase(platform::systemFileSystem(), play.boardConfiguration);
  } catch (const callerlog::BoardConfigError& e) {
    throw BoardError(std::string(e.what()) + (e.detail().empty() ? "" : ": " + e.detail()));
  }
  const auto logOf = [&](unsigned node) { return base + std::to_string(node); };
  // Each log starts as a host starts one: a separator, behind which the
  // first session goes.
  for (unsigned node = 1; node <= play.nodes; ++node) writeFile(logOf(node), recordsOf({kSeparator}), "wb");
  setVariable("PCBDAT", play.boardConfiguration);

  Board board(play);
  BoardPlayed played;
  std::vector<Session> waiting;
  std::uint64_t number = 0;
  const std::int64_t last = (play.firstDay + static_cast<std::int64_t>(play.days)) * 86400;
  const auto runAfter = [&](const Session& s) {
    ++number;
    for (const auto& [logged, size] : s.files) {
      const std::string path = platform::nativePath(logged);
      fs::create_directories(fs::path(path).parent_path(), error);
      writeFile(path, std::string(size, '\0'), "wb");
    }
    writeFile(logOf(s.node), recordsOf(s.records) + recordsOf({kSeparator}), "ab");
    const std::string now = query::isoDateTime(s.runAt);
    setVariable("PCBNODE", std::to_string(s.node));
    setVariable("HARVANE_NOW", now);
    const platform::ChildEnd end = platform::runChildWithOutput(
        {harvane}, "", std::chrono::steady_clock::now() + kRunLimit, platform::ChildOutput::Discarded);
    if (end.how != platform::ChildEnd::How::Exited || end.code != 0 || !end.reason.empty()) {
      throw BoardError(harvane + " " + platform::describe(end, kRunLimit) + " after session " + std::to_string(number) +
                       " (node " + std::to_string(s.node) + ", " + s.name + ", " + stamp(s.start) + " to " +
                       hhmm(s.end) + ", the last of " + logOf(s.node) + "): the play stops there; to see why, run it "
                       "again in " + play.directory + " with PCBDAT=" + play.boardConfiguration + " PCBNODE=" +
                       std::to_string(s.node) + " HARVANE_NOW=" + now);
    }
    (s.mail ? played.mail : played.callers) += 1;
    played.newUsers += s.newUser;
  };
  for (std::uint64_t d = 0; d < play.days; ++d) {
    const std::int64_t day = play.firstDay + static_cast<std::int64_t>(d);
    for (Session& s : board.day(day)) {
      // None ends past the last day: the play covers the days asked for.
      // And none starts or ends in an hour the clock skips.
      if (s.runAt < last && onTheLocalClock(s.start) && onTheLocalClock(s.runAt)) waiting.push_back(std::move(s));
    }
    // Every session of a later day starts after this one's end: those that
    // end before it are all there is, and go in the order they end.
    std::stable_sort(waiting.begin(), waiting.end(), [](const Session& a, const Session& b) {
      return a.runAt != b.runAt ? a.runAt < b.runAt : a.node < b.node;
    });
    const std::int64_t nextDay = (day + 1) * 86400;
    auto done = waiting.begin();
    for (; done != waiting.end() && done->runAt < nextDay; ++done) runAfter(*done);
    waiting.erase(waiting.begin(), done);
  }
  for (const Session& s : waiting) runAfter(s);
  return played;
}

}  // namespace harvane::tools
