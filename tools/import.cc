/*
 * Merges the entries a history already holds with the sessions of the caller logs and of
 * callerlog.dat's ring, and writes the result as a new history. importMain turns arguments and
 * configuration into an ImportRequest, importSessions does the merge, and printSummary reports it.
 * Each session travels as an Item, which carries the finished entry bytes beside its sort key. The
 * steps depend on their order: the statistics file is locked before the history is read, and the
 * history is read before the other sources, so that an entry's seq is its old place in the file.
 */
#include "tools/import.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>

#include "callerlog/board_config.h"
#include "config/harvane_toml.h"
#include "platform/clock.h"
#include "platform/replace.h"
#include "platform/shown.h"
#include "record/history_entry.h"
#include "record/stats_block.h"
#include "stats/history.h"
#include "stats/stats_file.h"
#include "tools/cli.h"
#include "query/session_query.h"
#include "harvane/about.h"

namespace harvane::tools {
namespace {

using platform::shown;

using record::HistoryEntryBytes;
using record::kHistoryEntrySize;
using record::kHistoryFileHeaderSize;
using record::kHistorySessionAt;
using record::kSessionRecordSize;

// The file system the parsers see: the real one, with the files that mail
// sessions name and that are no longer there counted.
class CountingMissingFiles final : public platform::FileSystem {
 public:
  explicit CountingMissingFiles(platform::FileSystem& fs) : fs_(fs) {}
  // Runs on over all logs; importSessions compares it with an earlier value to see whether the
  // session just read asked for a file that is gone.
  std::uint64_t missing() const { return missing_; }

  std::optional<std::uint64_t> sizeOf(const std::string& path) override {
    auto size = fs_.sizeOf(path);
    if (!size) ++missing_;
    return size;
  }
  // Passed on without counting: only a size that can't be had marks a file as missing.
  std::unique_ptr<platform::File> openShared(const std::string& path) override { return fs_.openShared(path); }
  std::unique_ptr<platform::File> openExclusive(const std::string& path, std::chrono::milliseconds wait) override {
    return fs_.openExclusive(path, wait);
  }
  std::unique_ptr<platform::File> openOwn(const std::string& path, bool create) override {
    return fs_.openOwn(path, create);
  }
  std::unique_ptr<platform::File> openForWriting(const std::string& path) override {
    return fs_.openForWriting(path);
  }
  std::unique_ptr<platform::File> createNew(const std::string& path) override { return fs_.createNew(path); }
  std::unique_ptr<platform::File> openSharedLocked(const std::string& path, std::chrono::milliseconds wait) override {
    return fs_.openSharedLocked(path, wait);
  }
  void syncDirectoryOf(const std::string& path) override { fs_.syncDirectoryOf(path); }
  std::vector<std::optional<platform::IoError>> syncEach(const std::vector<platform::File*>& files) override {
    return fs_.syncEach(files);
  }
  void removeFile(const std::string& path) override { fs_.removeFile(path); }
  void renameFile(const std::string& from, const std::string& to) override { fs_.renameFile(from, to); }
  bool isLoneFile(const std::string& path) override { return fs_.isLoneFile(path); }
  std::optional<platform::FileId> identify(const std::string& path, platform::LastLink last) override {
    return fs_.identify(path, last);
  }
  std::vector<std::string> namesIn(const std::string& directory) override { return fs_.namesIn(directory); }

 private:
  platform::FileSystem& fs_;
  std::uint64_t missing_ = 0;
};

// One session on its way into the history: where it goes among the others
// and its entry's bytes.
struct Item {
  std::int64_t key = 0;  // the local time of its log-on, or of its stamp
  std::uint32_t seq = 0;  // the order it was met in: the history's entries first
  bool isNew = false;
  // Set only for mail sessions read from a caller log; entries of the history and sessions of the
  // ring leave it false.
  bool missingFiles = false;
  HistoryEntryBytes bytes{};

  // The session begins with its node, low byte first: the bytes 2 and 1 give 2 + 256 = 258.
  std::int16_t node() const { return static_cast<std::int16_t>(bytes[kHistorySessionAt] | bytes[kHistorySessionAt + 1] << 8); }
  std::uint32_t word(std::size_t at) const {
    const unsigned char* p = bytes.data() + kHistorySessionAt + at;
    // Low byte first again. The top byte is cast before the shift, so that a value of 128 or more
    // does not run into the sign bit of an int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }
  // Looks at the session's bytes alone and leaves out the stamp, so a session recorded by a run
  // and the same one imported later compare equal although their stamps differ.
  int compareSession(const Item& o) const {
    return std::memcmp(bytes.data() + kHistorySessionAt, o.bytes.data() + kHistorySessionAt, kSessionRecordSize);
  }
};

// The order the sessions happened in: by the local time of the log-on, then
// by node, then by where the session stands in its log; the same session
// twice lies side by side, the history's own entry first.
bool happenedBefore(const Item& a, const Item& b) {
  if (a.key != b.key) return a.key < b.key;
  if (a.node() != b.node()) return a.node() < b.node();
  // Byte offsets within the session record, read through word() so that the sort needs no
  // decoding.
  constexpr std::size_t kLogStartAt = 104, kLogEndAt = 108;
  if (a.word(kLogStartAt) != b.word(kLogStartAt)) return a.word(kLogStartAt) < b.word(kLogStartAt);
  if (a.word(kLogEndAt) != b.word(kLogEndAt)) return a.word(kLogEndAt) < b.word(kLogEndAt);
  // The byte order says nothing about time. It brings equal sessions together once time, node and
  // log position agree, and importSessions finds repeats by looking at the neighbour.
  if (const int c = a.compareSession(b); c != 0) return c < 0;
  if (a.isNew != b.isNew) return !a.isNew;
  // No two items share a seq, so the order is total and std::sort, which is not stable, still has
  // one possible result.
  return a.seq < b.seq;
}

// An imported session's stamp: the moment of its logged log-on in the
// board's time zone, and the offset from UTC then. A session whose log-on
// is no time of the calendar has the stamp 0.
record::HistoryStamp stampOf(std::optional<std::int64_t> local) {
  if (!local) return {};
  std::tm tm{};
  // The local time counts the wall clock's seconds as if they were UTC. Split as UTC, it gives
  // back the figures of the clock, which mktime then reads in the board's zone.
  if (!platform::utcTime(static_cast<std::time_t>(*local), tm)) return {};
  // Lets mktime find out whether summer time applied at that moment; a fixed 0 would put summer
  // log-ons an hour off.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // The stamp holds unsigned 32-bit seconds, so a moment before 1970 or beyond that range gets the
  // zero stamp, as does a failed conversion.
  if (t == static_cast<std::time_t>(-1) || t < 0 || t > std::numeric_limits<std::uint32_t>::max()) return {};
  return {static_cast<std::uint32_t>(t), platform::utcOffsetAt(t)};
}

Item newItem(const record::SessionRecord& session, std::uint32_t seq) {
  const std::optional<std::int64_t> local = query::hostStart(session);
  Item item;
  item.key = local.value_or(0);
  item.seq = seq;
  item.isNew = true;
  item.bytes = record::encode(record::HistoryEntry{stampOf(local), session});
  return item;
}

// The form in which importSessions passes on I/O errors, as an ImportError or as the ring's
// problem.
std::string ioText(const platform::IoError& e) { return e.path() + ": " + e.op() + " failed: " + e.reason(); }

// The sessions of the ring, oldest first; read from the file held.
std::vector<record::SessionRecord> ringSessions(platform::File& stats, const std::string& statsPath,
                                                std::optional<std::string>& problem) {
  std::vector<record::SessionRecord> out;
  const std::uint64_t size = stats.seek(0, platform::Whence::End);
  record::StatsBlockBytes block{};
  if (size < block.size()) return out;  // a new file: no ring yet
  stats.seek(0, platform::Whence::Start);
  // The size was checked just above, so a short read here means the file could not be read as
  // promised and is an error, not a new file.
  if (stats.read(reinterpret_cast<char*>(block.data()), block.size()) != block.size()) {
    throw platform::IoError("read", statsPath, "the file ends early");
  }
  if (stats::isBlank(block)) return out;
  const record::StatsHeader header = record::decode(block).header;
  // Damage is handed back through `problem` and not thrown, so the import goes on with the caller
  // logs.
  if (auto damage = stats::headerDamage(header, size)) {
    problem = statsPath + ": " + *damage;
    return out;
  }
  stats::visitNewestFirst(stats, header, size, [&](std::int32_t, const unsigned char* bytes) {
    record::SessionRecordBytes copy;
    std::copy_n(bytes, copy.size(), copy.begin());
    out.push_back(record::decode(copy));
    return true;
  });
  // They were visited newest first. Turned round, the ring's newest session comes last, which is
  // how importSessions picks ringNewest.
  std::reverse(out.begin(), out.end());
  return out;
}

// The history's entries, in file order; how long the file is.
std::uint64_t readHistory(platform::FileSystem& fs, const std::string& path, std::vector<Item>& items) {
  // A history that does not exist yet is no error: it has no entries and length 0.
  if (!fs.identify(path, platform::LastLink::Follow)) return 0;
  std::unique_ptr<platform::File> file = fs.openShared(path);
  try {
    const stats::HistoryEnd end = stats::readHistoryEnd(*file);
    // Checked before any entry is taken, since the file is later written anew from the items alone
    // and whatever they lack would be lost.
    if (end.damaged) {
      throw ImportError(path + ": damaged at byte " + std::to_string(end.wholeSize()) +
                        ", left untouched: cut it back or mend it, then import again");
    }
    const stats::HistorySkipped skipped = stats::forEachHistoryEntryBytes(*file, [&](const unsigned char* bytes) {
      Item item;
      std::copy_n(bytes, item.bytes.size(), item.bytes.begin());
      const record::HistoryEntry entry = record::decodeHistoryEntry(bytes);
      // recordedAt is in UTC, so the offset is added to put it on the same local scale as the
      // log-ons: 126000 with an offset of 3600 gives 129600.
      item.key = query::hostStart(entry.session)
                     .value_or(static_cast<std::int64_t>(entry.stamp.recordedAt) + entry.stamp.utcOffset);
      // The entry's place in the file, counted from 0; importSessions later compares it with the
      // new place to see whether the entry moved.
      item.seq = static_cast<std::uint32_t>(items.size());
      items.push_back(item);
    });
    // Rewritten, the file would lose them: the sysop decides.
    if (skipped.entries > 0) throw ImportError(path + ": " + stats::passedOverText(skipped) + ", left untouched");
    // The length as found, a torn tail included, which importSessions compares with the length of
    // the whole entries.
    return end.size;
  } catch (const stats::HistoryError& e) {
    throw ImportError(path + ": " + e.what() + ", left untouched");
  }
}

// Compares identities, not names, so another spelling of the path or a link is recognised too.
// False when `a` does not exist.
bool sameFile(platform::FileSystem& fs, const std::string& a, const std::string& b) {
  const auto ia = fs.identify(a, platform::LastLink::Follow);
  return ia && ia == fs.identify(b, platform::LastLink::Follow);
}

}  // namespace

// Throws ImportError when the history would replace one of its sources, when the lock can't be
// had, or when the history can't be read or written. A log that ends in a ReadError, or a ring
// that can't be read, is noted in the summary instead and the other sources are still merged.
// `progress` may be empty.
ImportSummary importSessions(platform::FileSystem& fs, const ImportRequest& request,
                             const std::function<void(std::uint64_t done, std::uint64_t total)>& progress) {
  for (const std::string& other : {request.statsPath}) {
    // The history is replaced at the end, so a path that is also a source would destroy that
    // source. This is settled before anything is locked or read.
    if (sameFile(fs, request.historyPath, other)) throw ImportError("the history " + request.historyPath + " is " + other);
  }
  for (const LogToImport& log : request.logs) {
    if (sameFile(fs, request.historyPath, log.path)) {
      throw ImportError("the history " + request.historyPath + " is the caller log " + log.path);
    }
  }
  ImportSummary summary;
  // Lives until the function returns, so the lock outlasts the writing of the history. It stays
  // null in a dry run without callerlog.dat, and the ring then counts as empty.
  std::unique_ptr<platform::File> stats;
  try {
    // No run appends to the history while this is held; runs that wait
    // for it past their time spool their sessions, as for any other run.
    // A dry run creates no callerlog.dat to hold.
    if (!request.dryRun || fs.identify(request.statsPath, platform::LastLink::Follow)) {
      stats = fs.openExclusive(request.statsPath, request.lockWait);
    }
  } catch (const platform::IoError& e) {
    throw ImportError(ioText(e));
  }
  std::vector<Item> items;
  std::uint64_t fileSize;
  try {
    // Must come before any other item is added, or seq would no longer be the entry's place in the
    // file.
    fileSize = readHistory(fs, request.historyPath, items);
  } catch (const platform::IoError& e) {
    throw ImportError(ioText(e));
  }
  summary.entriesBefore = items.size();

  std::uint64_t total = 0, done = 0;
  for (const LogToImport& log : request.logs) total += fs.sizeOf(log.path).value_or(0);
  // Only the parser sees this wrapper. The sizes of the logs themselves are asked of `fs`, so a
  // log that is gone does not count as a mail session's missing file.
  CountingMissingFiles counting(fs);
  std::uint64_t seenMissing = 0;
  for (const LogToImport& log : request.logs) {
    // Made before the log is opened, so a log that fails still has its line in the report. The
    // reference holds because the vector grows only on the next turn.
    LogRead& read = summary.logs.emplace_back();
    read.log = log;
    try {
      std::unique_ptr<platform::File> file;
      try {
        file = fs.openShared(log.path);
      } catch (const platform::IoError&) {
        // Thrown as a ReadError so that the outer catch records it as this log's problem and the
        // loop goes on to the next log.
        throw callerlog::ReadError("Can't open callerlog: " + log.path);
      }
      callerlog::forEachSession(
          *file, counting, log.node,
          [&](const record::SessionRecord& session) {
            Item& item = items.emplace_back(newItem(session, static_cast<std::uint32_t>(items.size())));
            // A count that has risen since the last record means that this session asked for a
            // missing file.
            item.missingFiles = session.isMail() && counting.missing() != seenMissing;
            seenMissing = counting.missing();
            ++read.sessions;
          },
          [&](const callerlog::UnreadSession& unread) {
            read.unread.push_back(unread);
            // A record that could not be read may have raised the count as well. Without this, its
            // missing files would be charged to the next mail session.
            seenMissing = counting.missing();
          },
          [&](std::uint64_t scanned, std::uint64_t) {
            // `done` holds the sizes of the logs before this one. With logs of 1000 and 3000
            // bytes, 1500 bytes into the second reports 1000 + 1500 = 2500 of 4000.
            if (progress) progress(done + scanned, total);
          });
    } catch (const callerlog::ReadError& e) {
      read.problem = e.what();
    }
    done += fs.sizeOf(log.path).value_or(0);
  }
  std::optional<record::SessionRecordBytes> ringNewest;
  try {
    // ringSessions finishes before the first session is added, so an I/O error while reading
    // leaves no part of the ring among the items.
    for (const record::SessionRecord& session :
         stats ? ringSessions(*stats, request.statsPath, summary.ringProblem) : std::vector<record::SessionRecord>{}) {
      items.push_back(newItem(session, static_cast<std::uint32_t>(items.size())));
      // Overwritten on each turn; as the sessions come oldest first, the newest one remains.
      ringNewest = record::encode(session);
      ++summary.ringSessions;
    }
  } catch (const platform::IoError& e) {
    summary.ringProblem = ioText(e);
  }

  std::sort(items.begin(), items.end(), happenedBefore);
  // Keep every entry the history had, and of each session read the first
  // only when the history does not hold it.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Only a new item can be a repeat, so an entry the history holds twice stays twice. If the
    // history, a log and the ring all hold one session, they sort in a row, the log's copy matches
    // the entry and the ring's copy matches the log's.
    const bool repeat = i > 0 && items[i].isNew && items[i].compareSession(items[i - 1]) == 0;
    if (repeat) {
      // Also counts a session met twice among the sources, say in a log and in the ring, that the
      // history did not hold.
      ++summary.alreadyThere;
      continue;
    }
    if (items[i].isNew) {
      ++summary.added;
      if (items[i].missingFiles) ++summary.mailWithoutFiles;
    }
    // Closes the gaps in place. `kept` never runs ahead of `i`, so the neighbour that the next
    // turn compares with is still as it was sorted.
    if (kept != i) items[kept] = items[i];
    ++kept;
  }
  items.resize(kept);
  // The ring's newest session stands last: a run appends the ring's
  // sessions after the history's last one, in ring order, and with any
  // other last the next run would append again what started before it
  // and was recorded after.
  if (ringNewest) {
    // Searched from the back, as the newest session is most likely near the end. The match may be
    // an entry the history already had, since the ring's own copy may have been dropped as a
    // repeat.
    const auto last = std::find_if(items.rbegin(), items.rend(), [&](const Item& item) {
      return std::equal(ringNewest->begin(), ringNewest->end(), item.bytes.begin() + kHistorySessionAt);
    });
    // last.base() - 1 points at the item found. The rotation puts it at the end and moves those
    // behind it up by one: A B C D with B found becomes A C D B.
    if (last != items.rend()) std::rotate(last.base() - 1, last.base(), items.end());
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    // An entry that had place 3 and now stands at 4 has an older session before it, so the file
    // must be rewritten. Sessions added only behind the old entries move none of them and are
    // caught by `added` below.
    if (!items[i].isNew && items[i].seq != i) summary.changes = true;
  }
  summary.entriesAfter = kept;
  // A torn tail is cut away, as the next run's append would.
  const std::uint64_t before = summary.entriesBefore;
  // With two whole entries and part of a third, the file is longer than the header and two
  // entries, and that alone calls for a rewrite. A file without entries is left alone unless
  // something is added.
  if (summary.added > 0 || (before > 0 && fileSize != kHistoryFileHeaderSize + before * kHistoryEntrySize)) {
    summary.changes = true;
  }
  // A dry run has gone through the whole merge by now, so its counts and `changes` are those of a
  // real one; `written` stays false.
  if (request.dryRun || !summary.changes) return summary;

  std::string bytes;
  bytes.reserve(kHistoryFileHeaderSize + items.size() * kHistoryEntrySize);
  const record::HistoryFileHeaderBytes header = record::encode(record::currentHistoryHeader());
  bytes.append(reinterpret_cast<const char*>(header.data()), header.size());
  // The bytes of old entries go back just as they were read, so their stamps survive the rewrite.
  for (const Item& item : items) bytes.append(reinterpret_cast<const char*>(item.bytes.data()), item.bytes.size());
  // Swapping with an empty vector gives the memory back, which clear() need not do, so the items
  // and their copy in `bytes` are not both held during the write.
  std::vector<Item>().swap(items);
  try {
    platform::replaceFile(fs, request.historyPath, bytes, "import");
  } catch (const platform::IoError& e) {
    throw ImportError(ioText(e));
  }
  summary.written = true;
  return summary;
}

namespace {

const char* const kUsage =
    "Usage: harvane-import [OPTION]...\n"
    "Brings every session that the nodes' caller logs still hold, and those of\n"
    "callerlog.dat's ring, into the history that harvane.toml names. Run it in\n"
    "the directory of callerlog.dat, with PCBDAT naming the board configuration.\n"
    "\n"
    "  --nodes LIST     the nodes whose caller logs are read: N, A-B, or a\n"
    "                   comma-separated list of them (default: every node from\n"
    "                   1 to 999 whose caller log exists)\n"
    "  --log N=FILE     read FILE too, as a caller log of node N (a rotated\n"
    "                   one); may be given more than once\n"
    "  --dry-run        say what would be done, and write nothing\n"
    "  -h, --help       show this text and exit\n"
    "  -V, --version    show the version and exit\n";

// How far the search goes when --nodes is not given; a higher node must be named.
constexpr int kMostNodes = 999;
// The largest value of the 16-bit signed number that holds a node.
constexpr long kLargestNode = 32767;

std::int16_t nodeNumber(const std::string& text, const std::string& option) {
  // Five digits at most keep std::stol from overflowing. Anything else, an empty text or a sign
  // included, becomes 0 and meets the range error below: "007" gives 7, "40000" is refused.
  const bool digits = !text.empty() && text.size() <= 5 &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  const long n = digits ? std::stol(text) : 0;
  if (n < 1 || n > kLargestNode) throw UsageError{option + " needs node numbers from 1 to 32767, not '" + text + "'"};
  return static_cast<std::int16_t>(n);
}

// Keeps the order given and drops doubles, so that no log is listed twice: "3,1-4" gives 3, 1, 2,
// 4.
std::vector<std::int16_t> nodeList(const std::string& text) {
  std::vector<std::int16_t> nodes;
  std::size_t at = 0;
  // Runs once more when `at` equals the size, so an empty list or a trailing comma yields an empty
  // part, which nodeNumber refuses.
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string part = text.substr(at, comma - at);
    const std::size_t dash = part.find('-');
    const std::int16_t low = nodeNumber(part.substr(0, dash), "--nodes");
    const std::int16_t high = dash == std::string::npos ? low : nodeNumber(part.substr(dash + 1), "--nodes");
    if (high < low) throw UsageError{"--nodes: " + part + " runs backwards"};
    // Counted in an int: a 16-bit counter could not pass a `high` of 32767 and end the loop.
    for (int n = low; n <= high; ++n) {
      if (std::find(nodes.begin(), nodes.end(), n) == nodes.end()) nodes.push_back(static_cast<std::int16_t>(n));
    }
    at = comma + 1;
  }
  return nodes;
}

struct Options {
  // Unset means searching for the caller logs that exist, which is not the same as a list.
  std::optional<std::vector<std::int16_t>> nodes;
  std::vector<LogToImport> extraLogs;
  bool dryRun = false;
  bool help = false;
  bool version = false;
};

Options parse(const std::vector<std::string>& args) {
  Options o;
  // Every --log counts, in its order, where each other option takes its
  // last value: they are taken out before the others are read.
  std::vector<std::string> rest, logs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--log") {
      if (i + 1 == args.size()) throw UsageError{"--log needs a value"};
      // Takes the next argument whatever it looks like, even one that starts with dashes.
      logs.push_back(args[++i]);
    } else if (args[i].rfind("--log=", 0) == 0) {
      logs.push_back(args[i].substr(6));
    } else {
      rest.push_back(args[i]);
    }
  }
  Arguments arguments("harvane-import");
  CLI::App& app = arguments.app();
  std::string nodes;
  auto* nodesOption = app.add_option("--nodes", nodes);
  app.add_flag("--dry-run", o.dryRun);
  app.add_flag("-h,--help", o.help);
  app.add_flag("-V,--version", o.version);
  arguments.parse(rest);
  if (nodesOption->count() > 0) o.nodes = nodeList(nodes);
  for (const std::string& log : logs) {
    // Split at the first equals sign, so the file name may contain others: "4=old=1" is the file
    // "old=1" of node 4. An empty N is left for nodeNumber to refuse.
    const std::size_t equals = log.find('=');
    if (equals == std::string::npos || equals + 1 == log.size()) {
      throw UsageError{"--log needs N=FILE, not '" + log + "'"};
    }
    o.extraLogs.push_back({nodeNumber(log.substr(0, equals), "--log"), log.substr(equals + 1)});
  }
  return o;
}

void printSummary(const ImportSummary& s, const ImportRequest& r, std::FILE* out) {
  std::fprintf(out, "harvane-import: %s%s\n", shown(r.historyPath).c_str(), r.dryRun ? " (dry run: nothing is written)" : "");
  for (const LogRead& log : s.logs) {
    std::fprintf(out, "  %s (node %d): ", shown(log.log.path).c_str(), log.log.node);
    if (log.problem) {
      std::fprintf(out, "not read: %s\n", shown(*log.problem).c_str());
      continue;
    }
    std::fprintf(out, "%llu sessions read", static_cast<unsigned long long>(log.sessions));
    if (!log.unread.empty()) {
      std::fprintf(out, ", %llu could not be read", static_cast<unsigned long long>(log.unread.size()));
    }
    std::fputc('\n', out);
  }
  if (s.ringProblem) {
    std::fprintf(out, "  %s: the ring is not read: %s\n", shown(r.statsPath).c_str(), shown(*s.ringProblem).c_str());
  } else {
    std::fprintf(out, "  %s: %llu sessions in the ring\n", shown(r.statsPath).c_str(),
                 static_cast<unsigned long long>(s.ringSessions));
  }
  // Casts to the type that %llu expects, as std::uint64_t is a different type on some platforms.
  const auto n = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
  std::fprintf(out, "%s: %llu, already there: %llu, entries before: %llu, after: %llu\n",
               r.dryRun ? "Would add" : "Added", n(s.added), n(s.alreadyThere), n(s.entriesBefore), n(s.entriesAfter));
  if (s.mailWithoutFiles > 0) {
    std::fprintf(out,
                 "%llu mail sessions name files that are no longer there: counted without them, as a run "
                 "counts them now\n",
                 n(s.mailWithoutFiles));
  }
  for (const LogRead& log : s.logs) {
    for (const callerlog::UnreadSession& u : log.unread) {
      std::fprintf(out, "Not read: %s, record %llu: %s\n", shown(log.log.path).c_str(), n(u.record), shown(u.why).c_str());
    }
  }
  // Goes by `changes` and not by `added`, because a moved entry or a torn tail rewrites the file
  // even when nothing is added.
  if (!s.changes) {
    std::fputs("The history holds every session already: nothing to write\n", out);
  } else if (r.dryRun) {
    std::fputs("The history would be written anew\n", out);
  } else {
    std::fputs("The history is written anew\n", out);
  }
}

// A bar on the terminal, redrawn at each whole percent.
class ProgressBar {
 public:
  explicit ProgressBar(std::FILE* err) : err_(err) {}
  ~ProgressBar() {
    // Nothing is wiped when show() was not called, so a redirected standard error gets no stray
    // characters.
    if (shown_ >= 0) std::fputs("\r                                                  \r", err_);
  }
  void show(std::uint64_t done, std::uint64_t total) {
    // A total of 0 counts as finished, which also avoids dividing by it. For 2500 of 4000 this
    // gives 62, and the bar below gets 62 * 30 / 100 = 18 marks and 12 blanks.
    const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    if (percent == shown_) return;
    shown_ = percent;
    const int filled = percent * 30 / 100;
    std::fprintf(err_, "\rreading caller logs [%s%s] %3d%%", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(30 - filled), ' ').c_str(), percent);
    std::fflush(err_);
  }

 private:
  std::FILE* err_;
  // No real percentage, so the first call draws even at 0.
  int shown_ = -1;
};

}  // namespace

// Returns 2 for a usage error and 1 when the configuration or the import fails. A log or ring that
// could not be read still gives 0 and shows only in the summary.
int importMain(const std::vector<std::string>& args, platform::FileSystem& fs, std::FILE* out, std::FILE* err,
               const std::optional<std::string>& pcbdat, bool terminal, std::chrono::milliseconds wait) {
  Options o;
  try {
    o = parse(args);
  } catch (const UsageError& e) {
    std::fprintf(err, "harvane-import: %s\nTry 'harvane-import --help'.\n", shown(e.message).c_str());
    return 2;
  }
  if (o.help) {
    std::fputs((kUsage + about::bugsText()).c_str(), out);
    return 0;
  }
  if (o.version) {
    std::fputs(about::versionText("harvane-import").c_str(), out);
    return 0;
  }
  // Comes after --help and --version, which therefore work without the variable.
  if (!pcbdat) {
    std::fputs("harvane-import: the environment variable PCBDAT does not name the board configuration\n", err);
    return 1;
  }
  ImportRequest request;
  // Nothing here sets statsPath, so it keeps the default that ImportRequest gives it.
  const std::string tomlPath = config::harvaneTomlPath(request.statsPath);
  request.dryRun = o.dryRun;
  request.lockWait = wait;
  std::string base;
  try {
    base = callerlog::readCallerLogBase(fs, *pcbdat);
  } catch (const callerlog::BoardConfigError& e) {
    std::fprintf(err, "harvane-import: %s\n", shown(e.what()).c_str());
    return 1;
  }
  const config::ExtensionsFile toml = config::readExtensions(fs, tomlPath);
  // Problems in the file are reported but do not stop the import; only a missing history does.
  for (const std::string& problem : toml.problems) std::fprintf(err, "%s\n", shown(problem).c_str());
  if (!toml.extensions.history) {
    std::fprintf(err, "harvane-import: %s names no history ([history], file = \"...\")\n",
                 shown(tomlPath).c_str());
    return 1;
  }
  request.historyPath = toml.extensions.history->file;
  if (o.nodes) {
    // A node named by the user is listed without a look at its log, so a missing one is reported
    // as not read. The search below passes over missing logs silently.
    for (std::int16_t node : *o.nodes) request.logs.push_back({node, base + std::to_string(node)});
  } else {
    for (int node = 1; node <= kMostNodes; ++node) {
      const std::string path = base + std::to_string(node);
      if (fs.sizeOf(path)) request.logs.push_back({static_cast<std::int16_t>(node), path});
    }
  }
  request.logs.insert(request.logs.end(), o.extraLogs.begin(), o.extraLogs.end());
  ImportSummary summary;
  try {
    // Its scope ends with the try block, so the bar is wiped before the summary or an error
    // message is printed.
    ProgressBar bar(err);
    summary = importSessions(fs, request, [&](std::uint64_t done, std::uint64_t total) {
      if (terminal) bar.show(done, total);
    });
  } catch (const ImportError& e) {
    std::fprintf(err, "harvane-import: %s\n", shown(e.what()).c_str());
    return 1;
  }
  printSummary(summary, request, out);
  return 0;
}

}  // namespace harvane::tools
