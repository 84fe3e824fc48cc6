/*
 * Keeps a whole disk in a map from path to shared node and hands out handles that work on the
 * node, not on the path. Each counted operation passes step() before it changes anything, so an
 * injected failure leaves undone just the operation it hits. Changes made through the FileSystem
 * then go to record(), which keeps them while a recording runs. Locks are marks on the node: the
 * opens set them and the handle's destructor takes them back. Handles refer back to the file
 * system, so it must outlive their use.
 */
#include "platform/memory_file.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace harvane::platform {
namespace {

// The lexical form of a path: "." for the current directory.
std::string lexical(const std::string& path) {
  // Normalizing keeps a final slash ("a/" stays "a/"), so the loop below drops it; the root "/" is
  // kept by the size test.
  std::string out = std::filesystem::path(path).lexically_normal().generic_string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  // The parent path of a plain name such as "a" is empty; as "." it matches the current directory
  // in namesIn.
  return out.empty() ? "." : out;
}

// One open handle: the position is its own, the bytes are shared with the other handles of the
// node. A file removed or replaced stays usable here, as the handle keeps its node alive. The path
// stays the one given at the open, even after a rename.
class MemoryFile final : public File {
 public:
  enum class Lock { None, Shared, Exclusive };
  // Takes no lock itself: the opener has already marked the node, and `lock` only tells the
  // destructor what to give back.
  MemoryFile(MemoryFileSystem& fs, std::shared_ptr<MemoryFileSystem::Node> node, std::string path,
             bool writable, Lock lock)
      : fs_(fs), node_(std::move(node)), path_(std::move(path)), writable_(writable), lock_(lock) {}
  // Releases through the node, so the right lock is freed even when the name is gone or names
  // another file by now.
  ~MemoryFile() override {
    if (lock_ == Lock::Exclusive) node_->locked = false;
    if (lock_ == Lock::Shared) --node_->readers;
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::uint64_t seek(std::int64_t offset, Whence whence) override {
    fs_.step("seek", path_);
    std::int64_t base = whence == Whence::Start     ? 0
                        : whence == Whence::Current ? static_cast<std::int64_t>(position_)
                                                    : static_cast<std::int64_t>(node_->data.size());
    // With the base at 3, an offset of -4 fails and -3 gives 0. A failed seek leaves the position
    // alone; one past the end is allowed.
    if (offset < 0 && -offset > base) throw IoError("seek", path_, "Invalid argument");
    position_ = static_cast<std::uint64_t>(base + offset);
    return position_;
  }

  std::size_t read(char* data, std::size_t size) override {
    fs_.step("read", path_);
    // Needed before the subtraction below, which is unsigned and would wrap for a position past
    // the end.
    if (position_ >= node_->data.size()) return 0;
    std::size_t n = std::min<std::size_t>(size, node_->data.size() - position_);
    std::copy_n(node_->data.data() + position_, n, data);
    position_ += n;
    return n;
  }

  void write(const char* data, std::size_t size) override {
    fs_.step("write", path_);
    if (!writable_) throw IoError("write", path_, "Bad file descriptor");
    // With a capacity of 10 and the position at 8, a write of 5 bytes stores 2 and throws; the
    // position stays at 8, as store() does not move it.
    if (fs_.capacity() && position_ + size > *fs_.capacity()) {
      // A full disk takes what fits, then fails the write.
      if (position_ < *fs_.capacity()) store(data, static_cast<std::size_t>(*fs_.capacity() - position_));
      throw IoError("write", path_, "No space left on device");
    }
    store(data, size);
    position_ += size;
  }

  void sync() override {
    fs_.step("sync", path_);
    fs_.record({DiskOp::Kind::Sync, node_->id, path_});
  }

  void reserve(std::uint64_t length) override {
    fs_.step("reserve", path_);
    if (!writable_) throw IoError("reserve", path_, "Bad file descriptor");
    // Only ever grows the file: a length already reached changes nothing and records nothing. The
    // position is not moved.
    if (node_->data.size() < length) {
      if (fs_.capacity() && length > *fs_.capacity()) throw IoError("reserve", path_, "No space left on device");
      node_->data.resize(length, '\0');
      fs_.record({DiskOp::Kind::Reserve, node_->id, path_, {}, length});
    }
  }

  void truncate(std::uint64_t length) override {
    fs_.step("truncate", path_);
    if (!writable_) throw IoError("truncate", path_, "Bad file descriptor");
    // Cuts or extends with zeros. The position stays, so a write after a cut may start past the
    // end and leave a gap of zeros.
    node_->data.resize(length, '\0');
    fs_.record({DiskOp::Kind::Truncate, node_->id, path_, {}, length});
  }

 private:
  MemoryFileSystem& fs_;
  std::shared_ptr<MemoryFileSystem::Node> node_;
  std::string path_;
  bool writable_;
  Lock lock_;
  std::uint64_t position_ = 0;

  // Puts `size` bytes at the position, as they reach the disk.
  void store(const char* data, std::size_t size) {
    // A gap between the old end and the position reads as zeros: 2 bytes written at 2 in an empty
    // file make it 4 long.
    if (node_->data.size() < position_ + size) node_->data.resize(position_ + size, '\0');
    std::copy_n(data, size, node_->data.data() + position_);
    fs_.record({DiskOp::Kind::Write, node_->id, path_, {}, position_, std::string(data, size)});
  }
};

}  // namespace

MemoryFileSystem::MemoryFileSystem(const DiskImage& image) {
  for (const auto& [path, data] : image.files) put(path, data);
  for (const auto& path : image.directories) putDirectory(path);
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::newNode() {
  auto node = std::make_shared<Node>();
  // Numbers are not reused, so a recording can tell a new file from an earlier one of the same
  // name.
  node->id = nextId_++;
  return node;
}

void MemoryFileSystem::put(const std::string& path, std::string data) {
  auto node = newNode();
  node->data = std::move(data);
  // Puts in a new node instead of changing the old one: handles already open keep the old bytes
  // and the old lock.
  nodes_[path] = node;
}

void MemoryFileSystem::putDirectory(const std::string& path) {
  auto node = newNode();
  node->directory = true;
  nodes_[path] = node;
}

DiskImage MemoryFileSystem::image() const {
  DiskImage out;
  for (const auto& [path, node] : nodes_) {
    if (node->directory) {
      out.directories.insert(path);
    } else {
      out.files[path] = node->data;
    }
  }
  return out;
}

void MemoryFileSystem::startRecording() {
  Recording r;
  r.start = image();
  // Ties the names at the start to node numbers, as the recorded changes refer to files by number.
  // Starting again discards the earlier recording.
  for (const auto& [path, node] : nodes_) {
    if (!node->directory) r.startFiles[path] = node->id;
  }
  recording_ = std::move(r);
}

const Recording& MemoryFileSystem::recording() const {
  if (!recording_) throw std::logic_error("nothing recorded: startRecording() first");
  return *recording_;
}

void MemoryFileSystem::record(DiskOp op) {
  if (recording_) recording_->ops.push_back(std::move(op));
}

void MemoryFileSystem::remove(const std::string& path) { nodes_.erase(path); }

bool MemoryFileSystem::exists(const std::string& path) const { return nodes_.count(path) != 0; }

std::string MemoryFileSystem::contents(const std::string& path) const {
  auto it = nodes_.find(path);
  return it == nodes_.end() ? std::string() : it->second->data;
}

void MemoryFileSystem::holdLock(const std::string& path, bool held) {
  auto it = nodes_.find(path);
  // Sets the same mark as openExclusive, so passing false also frees a lock that an open handle
  // holds. An unknown path is ignored.
  if (it != nodes_.end()) it->second->locked = held;
}

void MemoryFileSystem::failOperation(int n) {
  // Turned into an absolute count: after 5 operations, n = 2 makes the 7th fail.
  failAt_ = n == 0 ? 0 : operations_ + n;
  failed_ = false;
}

void MemoryFileSystem::step(const char* op, const std::string& path) {
  ++operations_;
  // Equality makes the failure happen once; later operations go through again.
  if (failAt_ != 0 && operations_ == failAt_) {
    failed_ = true;
    failedOp_ = op;
    failedPath_ = path;
    throw IoError(op, path, "Input/output error");
  }
}

// Neither takes nor looks at a lock, so it succeeds even while the file is held exclusively.
std::unique_ptr<File> MemoryFileSystem::openShared(const std::string& path) {
  step("open", path);
  auto it = nodes_.find(path);
  if (it == nodes_.end()) throw IoError("open", path, "No such file or directory");
  if (it->second->directory) throw IoError("open", path, "Is a directory");
  return std::make_unique<MemoryFile>(*this, it->second, path, false, MemoryFile::Lock::None);
}

std::unique_ptr<File> MemoryFileSystem::openSharedLocked(const std::string& path,
                                                         std::chrono::milliseconds) {
  // This open does the checks and counts as its own operation before the lock's. Its handle holds
  // no lock and is dropped on return. The wait is ignored: a held lock refuses at once.
  auto file = openShared(path);
  step("lock", path);
  auto& node = nodes_.at(path);
  if (node->locked) throw LockBusy(path, "still in use by another run");
  ++node->readers;
  return std::make_unique<MemoryFile>(*this, node, path, false, MemoryFile::Lock::Shared);
}

// Counts two operations. A failure of the first creates nothing; a failure of the second leaves
// the new file behind, unlocked.
std::unique_ptr<File> MemoryFileSystem::openExclusive(const std::string& path,
                                                      std::chrono::milliseconds) {
  // Like the real one, the file exists once the open succeeded, even if the
  // lock is not had.
  auto it = openedForWriting(path);
  step("lock", path);
  if (it->second->locked) throw LockBusy(path, "still in use by another run");
  // Readers are the statistics viewer, not a run.
  if (it->second->readers > 0) throw LockBusy(path, "still in use by another program");
  // Set only after both refusals, so a failed attempt leaves the holder's lock untouched.
  it->second->locked = true;
  return std::make_unique<MemoryFile>(*this, it->second, path, true, MemoryFile::Lock::Exclusive);
}

MemoryFileSystem::Nodes::iterator MemoryFileSystem::openedForWriting(const std::string& path) {
  step("open", path);
  auto it = nodes_.find(path);
  if (it != nodes_.end() && it->second->directory) throw IoError("open", path, "Is a directory");
  if (it == nodes_.end()) {
    it = nodes_.emplace(path, newNode()).first;
    record({DiskOp::Kind::Create, it->second->id, path});
  }
  return it;
}

std::unique_ptr<File> MemoryFileSystem::openForWriting(const std::string& path) {
  auto it = openedForWriting(path);
  return std::make_unique<MemoryFile>(*this, it->second, path, true, MemoryFile::Lock::None);
}

std::unique_ptr<File> MemoryFileSystem::createNew(const std::string& path) {
  // Null means that the name is taken, by a file or a directory. The open is counted on this way
  // too.
  if (exists(path)) {
    step("open", path);
    return nullptr;
  }
  return openForWriting(path);
}

std::unique_ptr<File> MemoryFileSystem::openOwn(const std::string& path, bool create) {
  // Null means that the file is missing and may not be created; otherwise the exclusive open
  // creates it if needed.
  if (!create && !exists(path)) {
    step("open", path);
    return nullptr;
  }
  return openExclusive(path, std::chrono::milliseconds(0));
}

void MemoryFileSystem::syncDirectoryOf(const std::string& path) {
  step("sync", path);
  // Belongs to no node, hence the number -1.
  record({DiskOp::Kind::SyncDirectory, -1, directoryOf(path)});
}

void MemoryFileSystem::removeFile(const std::string& path) {
  step("remove", path);
  auto it = nodes_.find(path);
  // Removing what is not there is no error, and nothing is recorded.
  if (it == nodes_.end()) return;
  // As unlink: a directory is no file to remove.
  if (it->second->directory) throw IoError("remove", path, "Is a directory");
  record({DiskOp::Kind::Remove, it->second->id, path});
  nodes_.erase(it);
}

void MemoryFileSystem::renameFile(const std::string& from, const std::string& to) {
  step("rename", to);
  auto it = nodes_.find(from);
  if (it == nodes_.end()) throw IoError("rename", to, "No such file or directory");
  // Copied before the erase, which ends the iterator. A file already at `to` loses its name, but
  // handles open on it keep working.
  auto node = it->second;
  // An empty directory moves as a file does; a power cut's states know files only.
  if (node->directory && recording_) throw std::logic_error("a directory renamed while recording: " + from);
  nodes_.erase(it);
  nodes_[to] = node;
  if (!node->directory) record({DiskOp::Kind::Rename, node->id, from, to});
}

std::optional<std::uint64_t> MemoryFileSystem::sizeOf(const std::string& path) {
  // A failed query is no error for the caller: the size is just not known.
  try {
    step("size", path);
  } catch (const IoError&) {
    return std::nullopt;
  }
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return std::nullopt;
  // A directory gives 0, as its node holds no bytes.
  return it->second->data.size();
}

bool MemoryFileSystem::isLoneFile(const std::string& path) {
  try {
    step("stat", path);
  } catch (const IoError&) {
    // The injected failure is swallowed here, but failed() still reports it.
    return false;
  }
  auto it = nodes_.find(path);
  return it != nodes_.end() && !it->second->directory;
}

}  // namespace harvane::platform

namespace harvane::platform {

// The first number of the result keeps three kinds apart, as their second numbers may coincide: 0
// for a file, 1 for a directory with a node, 2 for one known only by what lies in it.
std::optional<FileId> MemoryFileSystem::identify(const std::string& path, LastLink) {
  const std::string wanted = lexical(path);
  bool holdsSomething = wanted == "." || wanted == "/";
  for (const auto& [name, node] : nodes_) {
    const std::string here = lexical(name);
    if (here == wanted) return FileId{node->directory ? 1u : 0u, static_cast<std::uint64_t>(node->id)};
    // The slash must follow directly: "a/b" shows that "a" is there, "ab/c" does not.
    if (here.size() > wanted.size() && here.compare(0, wanted.size(), wanted) == 0 && here[wanted.size()] == '/') {
      holdsSomething = true;
    }
    if (wanted == "." && here.front() != '/') holdsSomething = true;
  }
  if (!holdsSomething) return std::nullopt;
  // emplace keeps an entry already there, so asking again gives the same identity.
  const auto id = directoryIds_.emplace(wanted, directoryIds_.size()).first->second;
  return FileId{2, id};
}

std::vector<std::string> MemoryFileSystem::namesIn(const std::string& directory) {
  const std::string wanted = lexical(directory);
  // The set sorts the names and merges two spellings of one path, such as "a" and "./a".
  std::set<std::string> names;
  for (const auto& [name, node] : nodes_) {
    const std::string here = lexical(name);
    const std::filesystem::path p(here);
    // Only direct entries count: for "a", the node "a/b" gives "b", while "a/b/c" gives nothing.
    if (lexical(p.parent_path().generic_string()) == wanted) names.insert(p.filename().generic_string());
  }
  return {names.begin(), names.end()};
}

}  // namespace harvane::platform
