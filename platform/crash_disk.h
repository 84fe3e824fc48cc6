// What a disk may hold after a power cut, for tests.
//
// A kill stops the program, but the kernel still writes out everything the
// program wrote; a power cut does not. MemoryFileSystem::startRecording()
// takes the disk as it stands as durable and from then on records every
// change the program makes: writes, reservations and truncations of a file,
// its syncs, and the directory entries it creates, removes or renames, with
// the syncs of their directories (syncDirectoryOf). CrashStates turns such a
// recording into every state that a power cut at any moment may leave:
//
// - The cut falls after any number of the recorded operations.
// - A file's data holds every change up to its last sync. Each change since
//   then is, on its own, kept, dropped or (a write) torn; the kept ones are
//   applied in the order they were made, so a later change may survive an
//   earlier one that did not.
// - A write is torn at a 512-byte sector boundary that it crosses: only the
//   part in front of the boundary lands, or only the part behind it. A write
//   that stays within one sector is atomic, as disks promise; nothing larger
//   is. A part that did not land leaves the bytes as they were, and the file
//   no longer than they were (a part behind a hole leaves zeros in the hole).
// - A write that made the file longer may also land its new length and none
//   of its bytes: zeros up to the new end, as a file system that journals a
//   file's length and not its data leaves it.
// - A directory holds every entry change up to its last sync. The changes
//   since then land as a prefix, in their order, as a journal commits them:
//   a file created since then may be absent, a file removed may be back, a
//   rename may not have happened. A file's sync makes its data durable, never
//   its name.
// - Locks do not survive the cut.
//
// A rename (platform/replace.h: a temporary file written, synced and renamed
// over the old one, then its directory synced) is one entry change, which
// lands whole or not at all. Renames are modelled within one directory only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace harvane::platform {

constexpr std::uint64_t kSectorSize = 512;

// The files (path to bytes) and directories of a disk.
struct DiskImage {
  std::map<std::string, std::string> files;
  std::set<std::string> directories;
  bool operator==(const DiskImage&) const = default;
};

// One change a program made to the disk.
struct DiskOp {
  enum class Kind { Write, Reserve, Truncate, Sync, Create, Remove, Rename, SyncDirectory };
  DiskOp(Kind kind, int file, std::string path, std::string to = {}, std::uint64_t offset = 0, std::string data = {})
      : kind(kind), file(file), path(std::move(path)), to(std::move(to)), offset(offset), data(std::move(data)) {}

  Kind kind;
  // The file, for every kind but SyncDirectory: numbered by the recording,
  // so that it keeps its number when renamed.
  int file = -1;
  // The file's name when the change was made; the directory for
  // SyncDirectory; the old name for Rename.
  std::string path;
  std::string to;             // Rename: the new name
  std::uint64_t offset = 0;   // Write: where; Reserve, Truncate: the length
  std::string data;           // Write: the bytes
};

// The disk when recording started, and every change made since.
struct Recording {
  DiskImage start;
  std::map<std::string, int> startFiles;  // path to file number
  std::vector<DiskOp> ops;
};

// The directory that holds `path` ("" for the current one).
std::string directoryOf(const std::string& path);

// One state a power cut may leave.
struct CrashState {
  DiskImage disk;
  // The cut fell after every recorded operation: the program had finished.
  bool complete = false;
  // Where the cut fell and what became of each change not yet synced.
  std::string description;
};

class CrashStates {
 public:
  enum class Tears { Yes, No };
  // With Tears::No, writes are only kept or dropped: far fewer states, the
  // ones where the order of syncs matters.
  explicit CrashStates(Recording recording, Tears tears = Tears::Yes);

  // How many states there are (some may look alike); throws
  // std::overflow_error when they are more than 2^64.
  std::uint64_t count() const { return count_; }
  // The `n`th of them, 0-based, for n below count(): the same n gives the
  // same state.
  CrashState at(std::uint64_t n) const;

 private:
  // What is still open when the cut falls after `cut` operations: a
  // change of a file's data since its last sync (its choices: kept,
  // dropped, torn at each boundary, in front or behind), or the entry
  // changes of a directory since its last sync (how many of them landed).
  struct Open {
    std::vector<std::size_t> ops;
    std::uint64_t choices = 0;
  };
  std::vector<Open> open(std::size_t cut) const;
  std::uint64_t choicesOf(std::size_t op) const;

  Recording recording_;
  // For each operation: is it a write that made its file longer?
  std::vector<bool> extends_;
  bool tears_;
  std::uint64_t count_ = 0;
};

}  // namespace harvane::platform
