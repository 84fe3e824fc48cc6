// An in-memory FileSystem for tests. It can make any one of its operations
// fail, counted from the first, so that a test can walk a whole run through
// every failure it may meet, and record the changes a run makes, so that a
// test can see every state a power cut may leave (platform/crash_disk.h).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/crash_disk.h"
#include "platform/file.h"

namespace harvane::platform {

class MemoryFileSystem final : public FileSystem {
 public:
  struct Node {
    int id = 0;  // the file's number in a recording
    std::string data;
    bool directory = false;
    bool locked = false;  // exclusively
    int readers = 0;      // shared locks held
  };

  MemoryFileSystem() = default;
  // A disk holding the files and directories of `image`.
  explicit MemoryFileSystem(const DiskImage& image);

  // Creates or replaces a file with the given bytes. This and the other
  // changes below up to holdLock are the test's, never recorded.
  void put(const std::string& path, std::string data);
  void putDirectory(const std::string& path);
  void remove(const std::string& path);
  bool exists(const std::string& path) const;
  // The bytes of a file; empty when there is none.
  std::string contents(const std::string& path) const;
  // Holds the exclusive lock of `path` as if another run had it.
  void holdLock(const std::string& path, bool held);

  // The files and directories as they stand.
  DiskImage image() const;

  // Takes the disk as it stands as durable and records every change made
  // through the FileSystem from now on.
  void startRecording();
  // What was recorded; only after startRecording().
  const Recording& recording() const;
  // Records a change when recording; for the files of this file system.
  void record(DiskOp op);

  // Makes the `n`th operation from now (1-based) fail; 0 makes none fail.
  void failOperation(int n);
  // The most bytes any one file may hold, as on a small full disk: a write
  // past it stores what fits and fails, a reservation past it fails.
  void setCapacity(std::optional<std::uint64_t> bytes) { capacity_ = bytes; }
  const std::optional<std::uint64_t>& capacity() const { return capacity_; }
  // Operations performed so far: open, lock, seek, read, write, sync, size,
  // reserve, truncate, remove, rename, stat.
  int operations() const { return operations_; }
  // Did the injected failure happen, and on what?
  bool failed() const { return failed_; }
  const std::string& failedOperation() const { return failedOp_; }
  const std::string& failedPath() const { return failedPath_; }

  std::unique_ptr<File> openShared(const std::string& path) override;
  std::unique_ptr<File> openExclusive(const std::string& path,
                                      std::chrono::milliseconds wait) override;
  std::unique_ptr<File> openSharedLocked(const std::string& path,
                                         std::chrono::milliseconds wait) override;
  std::unique_ptr<File> openForWriting(const std::string& path) override;
  std::unique_ptr<File> createNew(const std::string& path) override;
  // This file system has no links: a file's one name is its own.
  std::unique_ptr<File> openOwn(const std::string& path, bool create) override;
  void syncDirectoryOf(const std::string& path) override;
  void removeFile(const std::string& path) override;
  void renameFile(const std::string& from, const std::string& to) override;
  std::optional<std::uint64_t> sizeOf(const std::string& path) override;
  // Any file that is there: this file system has neither links nor owners.
  bool isLoneFile(const std::string& path) override;
  // Neither is counted as an operation, nor can be made to fail. A path is
  // taken as its lexical form ("./a" and "b/../a" name "a"), as this file
  // system has no links; a directory is there when something lies in it.
  std::optional<FileId> identify(const std::string& path, LastLink last) override;
  std::vector<std::string> namesIn(const std::string& directory) override;

  // Counts one operation and throws when it is the one to fail.
  void step(const char* op, const std::string& path);

 private:
  std::shared_ptr<Node> newNode();
  using Nodes = std::map<std::string, std::shared_ptr<Node>>;
  // Counts the open and gives the file at `path`, created (and recorded)
  // when it is not there; a directory fails as the real open does.
  Nodes::iterator openedForWriting(const std::string& path);

  Nodes nodes_;
  // Identities of directories that are there only by what lies in them.
  std::map<std::string, std::uint64_t> directoryIds_;
  int nextId_ = 0;
  std::optional<Recording> recording_;
  int operations_ = 0;
  int failAt_ = 0;
  std::optional<std::uint64_t> capacity_;
  bool failed_ = false;
  std::string failedOp_;
  std::string failedPath_;
};

}  // namespace harvane::platform
