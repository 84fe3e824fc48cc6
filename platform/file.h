// The one seam between Harvane and the operating system's files.
//
// Everything that touches a file goes through FileSystem and File, so that
// tests can put an in-memory or fault-injecting implementation in place of
// the real one. Failures are thrown as IoError, naming the operation, the
// path and the system's reason.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace harvane::platform {

class IoError : public std::runtime_error {
 public:
  IoError(std::string op, std::string path, std::string reason);

  const std::string& op() const { return op_; }
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

  // "PATH: op failed: reason", the one form in which every message of
  // Harvane names a failed operation; `path` stands in for the error's own
  // where the caller knows better which file it was.
  std::string message() const { return message(path_); }
  std::string message(const std::string& path) const { return path + ": " + op_ + " failed: " + reason_; }

 private:
  std::string op_;
  std::string path_;
  std::string reason_;
};

enum class Whence { Start, Current, End };

// What a file is, whatever name leads to it: its device and inode on POSIX,
// its volume's serial number and its file index on Windows (read through an
// open handle, so that a short 8.3 name, a \\?\ path or a stream's name
// tell the same file as its plain name).
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// Whether a symbolic link that the last name of a path is gets followed:
// to the file a reader reads through it, or not, to the link itself, which
// is what a rename over the path replaces.
enum class LastLink { Follow, Keep };

class File {
 public:
  virtual ~File() = default;

  // Moves the file position and returns the new one. A move in front of the
  // start of the file fails.
  virtual std::uint64_t seek(std::int64_t offset, Whence whence) = 0;

  // Reads up to `size` bytes and returns how many were read: fewer only at
  // the end of the file.
  virtual std::size_t read(char* data, std::size_t size) = 0;

  // Writes all `size` bytes, or fails.
  virtual void write(const char* data, std::size_t size) = 0;

  // Makes what was written durable.
  virtual void sync() = 0;

  // Makes the file at least `length` bytes long with its space allocated,
  // so that writes within that length cannot run out of space. Fails, and
  // leaves the length as it was, when the space is not there.
  virtual void reserve(std::uint64_t length) = 0;

  // Cuts the file to `length` bytes, or extends it with zeros.
  virtual void truncate(std::uint64_t length) = 0;
};

// The characters that end a directory's part of a path: Windows takes a
// backslash as well as a slash.
#ifdef _WIN32
inline constexpr const char* kDirectorySeparators = "/\\";
#else
inline constexpr const char* kDirectorySeparators = "/";
#endif

// The reason of an open that found a FIFO, a device or a socket.
inline constexpr const char* kNotRegularFile = "not a regular file";
// The reasons of openOwn refusing a link at the name.
inline constexpr const char* kSymbolicLink = "a symbolic link, not followed";
inline constexpr const char* kOtherNames = "a file with other names (hard links), not taken";

// The failures that callers tell apart, each its own type, so that no one
// needs to read a message to know which it was.
//
// A lock that another holder kept for the whole wait; the reason names it.
class LockBusy : public IoError {
 public:
  LockBusy(std::string path, std::string reason) : IoError("lock", std::move(path), std::move(reason)) {}
};

// A path that names a FIFO, a device or a socket where a regular file was asked for.
class NotRegularFile : public IoError {
 public:
  NotRegularFile(std::string op, std::string path) : IoError(std::move(op), std::move(path), kNotRegularFile) {}
};

// A symbolic link at a name that FileSystem::openOwn takes only as a file.
class SymbolicLinkRefused : public IoError {
 public:
  explicit SymbolicLinkRefused(std::string path) : IoError("open", std::move(path), kSymbolicLink) {}
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Every open below takes only a regular file (a symbolic link to one is
  // followed) and never blocks in the open itself: a directory fails with
  // the system's "Is a directory", a FIFO, device or socket with
  // kNotRegularFile.

  // Opens an existing file for reading while others may go on reading and
  // writing it.
  virtual std::unique_ptr<File> openShared(const std::string& path) = 0;

  // Opens `path` for reading and writing, creating it when it does not
  // exist, and holds it exclusively against every other such open until the
  // File is destroyed. While another holder has it, waits for up to `wait`,
  // and is let in as soon as the holder lets go. The file held is the one
  // that `path` names once the lock is had: one removed or replaced while
  // this open waited is left for the new one, within the same wait. When
  // the wait is over, the reason names the holder: "still in use by another
  // run after 10 s" for another writer, "... another program ..." when
  // only readers keep it out.
  virtual std::unique_ptr<File> openExclusive(const std::string& path,
                                              std::chrono::milliseconds wait) = 0;

  // Opens `path` as a file of Harvane's own, for reading and writing, and
  // holds it exclusively as openExclusive does, without waiting. A link at
  // the name is refused, never followed: a symbolic link (kSymbolicLink;
  // on Windows any reparse point) and a file that has another name too
  // (kOtherNames), as well as what every open refuses. When nothing is
  // there, creates the file with `create`, and returns nothing without.
  virtual std::unique_ptr<File> openOwn(const std::string& path, bool create) = 0;

  // Opens `path` for reading and writing, creating it when it does not
  // exist, without a lock: for a file that only the holder of another
  // file's exclusive lock writes, and that others may read meanwhile.
  virtual std::unique_ptr<File> openForWriting(const std::string& path) = 0;

  // Creates `path`, empty, for reading and writing, as a file of the
  // caller's own; returns nothing when a name is there already, whatever it
  // is: a symbolic link there is not followed.
  virtual std::unique_ptr<File> createNew(const std::string& path) = 0;

  // Opens an existing file read-only and holds a shared lock on it, which
  // keeps exclusive holders out (and waits for them, up to `wait`, as
  // openExclusive does, with the same check of the path) until the File is
  // destroyed.
  virtual std::unique_ptr<File> openSharedLocked(const std::string& path,
                                                 std::chrono::milliseconds wait) = 0;

  // Makes the directory entry of `path` durable (after creating the file).
  virtual void syncDirectoryOf(const std::string& path) = 0;

  // Syncs each of `files`, as File::sync does, and returns what failed for
  // each, in their order. A file system may begin writing them all before
  // it waits for any, so that one commit of its journal serves them all;
  // this one syncs them in turn.
  virtual std::vector<std::optional<IoError>> syncEach(const std::vector<File*>& files);

  // Removes the file `path`; a file that is not there is no error.
  virtual void removeFile(const std::string& path) = 0;

  // Renames `from` to `to` in one step, replacing a file that `to` names:
  // a reader of `to` sees the old file or the new one, never neither. Both
  // lie in one directory; its entry is durable only after syncDirectoryOf.
  virtual void renameFile(const std::string& from, const std::string& to) = 0;

  // The data length of whatever `path` names, or nothing when it cannot be
  // queried.
  virtual std::optional<std::uint64_t> sizeOf(const std::string& path) = 0;

  // Whether `path` itself (a symbolic link is not followed) is a regular
  // file of this user's with no other name: what a writer of this user that
  // created it and was stopped would have left. False when that cannot be
  // told.
  virtual bool isLoneFile(const std::string& path) = 0;

  // The identity of whatever `path` names (a file or a directory), or
  // nothing when nothing is there or it cannot be told. Directories are
  // taken as the system takes them (".." after a link leads out of where the
  // link points); `last` says whether a link at the last name is followed.
  virtual std::optional<FileId> identify(const std::string& path, LastLink last) = 0;

  // The names in `directory` ("" for the current one), "." and ".." left
  // out, in no particular order; none when it cannot be read.
  virtual std::vector<std::string> namesIn(const std::string& directory) = 0;
};

// The file's bytes from where it stands to its end, read in growing steps,
// but no more than `most` + 1 of them: a result longer than `most` tells a
// file too large, without a buffer of the largest size to zero and fault in
// for every small file.
std::string readAtMost(File& file, std::size_t most);

// How a path written by the host (a DOS-style path such as
// C:\MAIL\IN\X.ZIP) is named on this system. On POSIX every backslash is a
// directory separator and a leading drive letter with its colon is dropped.
std::string nativePath(std::string_view logged);

// The real file system of this machine.
FileSystem& systemFileSystem();

}  // namespace harvane::platform
