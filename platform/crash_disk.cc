/*
 * Enumerates the disks a crash could leave behind a recorded run of file operations. A state is a
 * cut, the number of operations issued before the crash, plus one choice for each change not yet
 * made durable by a sync. The constructor multiplies the choices at each cut and sums the products
 * into count_; at() walks the same cuts to turn a number back into choices, then replays the
 * operations on the starting files. Both rely on open() giving the same changes in the same order,
 * so numbering and count must change together.
 */
#include "platform/crash_disk.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace harvane::platform {
namespace {

using Kind = DiskOp::Kind;

// Changes to a file's bytes or length, made durable by a Sync of that file; entry changes need a
// SyncDirectory instead.
bool changesData(const DiskOp& op) {
  return op.kind == Kind::Write || op.kind == Kind::Reserve || op.kind == Kind::Truncate;
}

bool changesEntry(const DiskOp& op) {
  return op.kind == Kind::Create || op.kind == Kind::Remove || op.kind == Kind::Rename;
}

std::uint64_t times(std::uint64_t a, std::uint64_t b) {
  // Unsigned products wrap silently, so the limit is divided first; the test for zero keeps that
  // division valid.
  if (b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b) {
    throw std::overflow_error("more crash states than 2^64");
  }
  return a * b;
}

// The sector boundaries strictly inside a write.
std::uint64_t boundariesIn(const DiskOp& op) {
  // Without this, an empty write at offset 0 would wrap around in the subtraction below.
  if (op.data.empty()) return 0;
  // Were sectors 512 bytes, 600 bytes written at 500 would end at byte 1099: 1099 / 512 - 500 /
  // 512 = 2 boundaries, 512 and 1024.
  return (op.offset + op.data.size() - 1) / kSectorSize - op.offset / kSectorSize;
}

// An offset already on a boundary gives the next one, as a tear there would leave nothing in
// front.
std::uint64_t firstBoundary(const DiskOp& op) { return (op.offset / kSectorSize + 1) * kSectorSize; }

void writeInto(std::string& file, std::uint64_t offset, std::string_view bytes) {
  const std::size_t at = static_cast<std::size_t>(offset);
  // A write starting past the end leaves a gap, which reads as zeros.
  if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), '\0');
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string text(const DiskOp& op) {
  switch (op.kind) {
    case Kind::Write:
      return "write " + op.path + " at " + std::to_string(op.offset) + ", " + std::to_string(op.data.size()) +
             " bytes";
    case Kind::Reserve:
      return "reserve " + op.path + " to " + std::to_string(op.offset);
    case Kind::Truncate:
      return "truncate " + op.path + " to " + std::to_string(op.offset);
    case Kind::Sync:
      return "sync " + op.path;
    case Kind::Create:
      return "create " + op.path;
    case Kind::Remove:
      return "remove " + op.path;
    case Kind::Rename:
      return "rename " + op.path + " to " + op.to;
    case Kind::SyncDirectory:
      return "sync directory '" + op.path + "'";
  }
  return "?";
}

// The directory whose sync makes an entry change durable.
std::string directoryOfChange(const DiskOp& op) {
  const std::string dir = directoryOf(op.path);
  // Each entry change is filed under a single directory, whose sync settles it; a rename across
  // two would need both.
  if (op.kind == Kind::Rename && directoryOf(op.to) != dir) {
    throw std::logic_error("the crash model renames within one directory only: " + text(op));
  }
  return dir;
}

}  // namespace

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Replays only the file sizes, as if every operation landed, to learn which writes made their file
// longer. Sizes go by file number, not path, so they survive a rename. extends_ gets one entry per
// operation and must be filled before open() is called, since choicesOf() reads it.
CrashStates::CrashStates(Recording recording, Tears tears)
    : recording_(std::move(recording)), tears_(tears == Tears::Yes) {
  std::map<int, std::uint64_t> sizes;
  for (const auto& [path, file] : recording_.startFiles) sizes[file] = recording_.start.files.at(path).size();
  for (const DiskOp& op : recording_.ops) {
    std::uint64_t& size = sizes[op.file];
    const std::uint64_t end = op.offset + op.data.size();
    extends_.push_back(op.kind == Kind::Write && end > size);
    if (op.kind == Kind::Write) size = std::max(size, end);
    if (op.kind == Kind::Reserve) size = std::max(size, op.offset);
    if (op.kind == Kind::Truncate) size = op.offset;
  }
  // The end is included: a run of N operations has N + 1 cuts, and cut 0, with nothing open,
  // counts as one state.
  for (std::size_t cut = 0; cut <= recording_.ops.size(); ++cut) {
    std::uint64_t here = 1;
    for (const Open& o : open(cut)) here = times(here, o.choices);
    if (here > std::numeric_limits<std::uint64_t>::max() - count_) throw std::overflow_error("more crash states than 2^64");
    count_ += here;
  }
}

// A write's choices: kept (0), dropped (1), torn at each boundary in front
// or behind (2 on), and, for one that made its file longer, its length alone
// (the last).
std::uint64_t CrashStates::choicesOf(std::size_t i) const {
  const DiskOp& op = recording_.ops[i];
  if (op.kind != Kind::Write || !tears_) return 2;
  // Two boundaries in a write that lengthened its file give 2 + 4 + 1 = 7 choices, 0 to 6, where 6
  // is the length alone.
  return 2 + 2 * boundariesIn(op) + (extends_[i] ? 1 : 0);
}

namespace {
// For a write that did not lengthen its file, or with tears off, this number lies past the last
// choice and so never matches.
bool lengthAlone(const DiskOp& op, std::uint64_t choice) { return choice == 2 + 2 * boundariesIn(op); }
}  // namespace

std::vector<CrashStates::Open> CrashStates::open(std::size_t cut) const {
  const auto& ops = recording_.ops;
  std::vector<Open> out;
  // Ordered by name, so that directories take the same place in the numbering on each call.
  std::map<std::string, Open> directories;
  for (std::size_t i = 0; i < cut; ++i) {
    const DiskOp& op = ops[i];
    if (changesData(op)) {
      // Only a sync between the change and the cut counts; one at the cut itself has not been
      // issued yet.
      const bool synced = std::any_of(ops.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      ops.begin() + static_cast<std::ptrdiff_t>(cut), [&](const DiskOp& later) {
                                        return later.kind == Kind::Sync && later.file == op.file;
                                      });
      // Each data change is open on its own, so any mix of them may land, whatever their order.
      if (!synced) out.push_back({{i}, choicesOf(i)});
    } else if (changesEntry(op)) {
      const std::string dir = directoryOfChange(op);
      const bool synced = std::any_of(ops.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      ops.begin() + static_cast<std::ptrdiff_t>(cut), [&](const DiskOp& later) {
                                        return later.kind == Kind::SyncDirectory && later.path == dir;
                                      });
      if (!synced) directories[dir].ops.push_back(i);
    }
  }
  for (auto& [dir, o] : directories) {
    // Entry changes of one directory land in order, so only how many landed is open: three changes
    // give four choices, 0 to 3.
    o.choices = o.ops.size() + 1;
    out.push_back(std::move(o));
  }
  return out;
}

// Finds the cut by subtracting each cut's states from n. With 1, 2 and 6 states at the first cuts,
// n = 4 becomes 3, then 1, and so is the second state of cut 2. The range check guarantees that
// the loop stops by the last cut.
CrashState CrashStates::at(std::uint64_t n) const {
  if (n >= count_) throw std::out_of_range("crash state " + std::to_string(n) + " of " + std::to_string(count_));
  const auto& ops = recording_.ops;
  std::size_t cut = 0;
  std::vector<Open> choices;
  for (;; ++cut) {
    choices = open(cut);
    std::uint64_t here = 1;
    // Needs no overflow check, as the constructor has already computed the same products through
    // times().
    for (const Open& o : choices) here *= o.choices;
    if (n < here) break;
    n -= here;
  }

  CrashState state;
  state.complete = cut == ops.size();
  state.description = "cut after " + std::to_string(cut) + " of " + std::to_string(ops.size()) + " operations";
  if (cut > 0) state.description += " (the last: " + text(ops[cut - 1]) + ")";

  // What became of each open change; everything else up to the cut landed.
  std::map<std::size_t, std::uint64_t> fate;  // data changes: their choice
  std::set<std::size_t> lost;                 // entry changes that did not land
  for (const Open& o : choices) {
    // What is left of n is read as digits, each in the base of its change's choices: with 3 and 2
    // choices, n = 4 gives 4 % 3 = 1, then 1 % 2 = 1.
    const std::uint64_t choice = n % o.choices;
    n /= o.choices;
    const DiskOp& first = ops[o.ops.front()];
    if (changesData(first)) {
      fate[o.ops.front()] = choice;
      std::string what = choice == 0 ? "kept" : choice == 1 ? "dropped" : "";
      // Tested before the tears, because the length-alone choice is also 2 or more.
      if (first.kind == Kind::Write && lengthAlone(first, choice)) {
        what = "its length landed, its bytes did not";
      } else if (choice >= 2) {
        // Choices come in pairs per boundary: 2 and 3 are the first, 4 and 5 the second; the even
        // one keeps the front.
        const std::uint64_t at = firstBoundary(first) + (choice - 2) / 2 * kSectorSize;
        what = "torn at " + std::to_string(at) + ((choice - 2) % 2 == 0 ? ", the part in front kept"
                                                                        : ", the part behind kept");
      }
      state.description += "; " + text(first) + ": " + what;
    } else {
      state.description += "; directory '" + directoryOf(first.path) + "': " + std::to_string(choice) + " of " +
                           std::to_string(o.ops.size()) + " entry changes landed (";
      for (std::size_t i = 0; i < o.ops.size(); ++i) {
        if (i >= choice) lost.insert(o.ops[i]);
        state.description += (i == 0 ? "" : ", ") + text(ops[o.ops[i]]);
      }
      state.description += ")";
    }
  }

  // Bytes are kept by file number and names apart from them, so a file's data can land while the
  // entry naming it is lost, and the other way round.
  std::map<int, std::string> data;
  for (const auto& [path, file] : recording_.startFiles) data[file] = recording_.start.files.at(path);
  std::map<std::string, int> entries = recording_.startFiles;
  for (std::size_t i = 0; i < cut; ++i) {
    const DiskOp& op = ops[i];
    const auto f = fate.find(i);
    // Changes without a fate are synced or concern entries; they take 0, landed, unless listed in
    // lost.
    const std::uint64_t choice = f == fate.end() ? 0 : f->second;
    if (lost.count(i) != 0 || choice == 1 || op.kind == Kind::Sync || op.kind == Kind::SyncDirectory) continue;
    std::string& bytes = data[op.file];
    switch (op.kind) {
      case Kind::Write:
        if (choice == 0) {
          writeInto(bytes, op.offset, op.data);
        } else if (lengthAlone(op, choice)) {
          // The length is compared again because earlier changes may have been dropped here; bytes
          // already present stay, and new ones are zeros.
          if (bytes.size() < op.offset + op.data.size()) bytes.resize(op.offset + op.data.size(), '\0');
        } else {
          // Turns the boundary from a file position into an index in the data: with 512-byte
          // sectors, choice 4 of a write at 500 splits at 1024 - 500 = 524.
          const std::size_t split =
              static_cast<std::size_t>(firstBoundary(op) + (choice - 2) / 2 * kSectorSize - op.offset);
          const std::string_view all(op.data);
          if ((choice - 2) % 2 == 0) {
            writeInto(bytes, op.offset, all.substr(0, split));
          } else {
            writeInto(bytes, op.offset + split, all.substr(split));
          }
        }
        break;
      case Kind::Reserve:
        // A reservation only lengthens the file, whereas a truncation sets the exact length.
        if (bytes.size() < op.offset) bytes.resize(static_cast<std::size_t>(op.offset), '\0');
        break;
      case Kind::Truncate:
        bytes.resize(static_cast<std::size_t>(op.offset), '\0');
        break;
      case Kind::Create:
        entries[op.path] = op.file;
        break;
      case Kind::Remove:
        entries.erase(op.path);
        break;
      case Kind::Rename:
        entries.erase(op.path);
        entries[op.to] = op.file;
        break;
      case Kind::Sync:
      case Kind::SyncDirectory:
        break;
    }
  }
  state.disk.directories = recording_.start.directories;
  // Only files that still have a name reach the disk; bytes whose entry was removed or never
  // landed are left out.
  for (const auto& [path, file] : entries) state.disk.files[path] = data[file];
  return state;
}

}  // namespace harvane::platform
