// FileSystem on POSIX. Interrupted calls are retried and short reads and
// writes completed here, so that no caller has to.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include "platform/file.h"
#include "platform/wait_text.h"

namespace harvane::platform {
namespace {

std::string reason(int error) { return std::strerror(error); }

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  int fd() const { return fd_; }

  std::uint64_t seek(std::int64_t offset, Whence whence) override {
    int how = whence == Whence::Start ? SEEK_SET : whence == Whence::Current ? SEEK_CUR : SEEK_END;
    off_t result = ::lseek(fd_, static_cast<off_t>(offset), how);
    if (result < 0) throw IoError("seek", path_, reason(errno));
    return static_cast<std::uint64_t>(result);
  }

  std::size_t read(char* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::read(fd_, data + done, size - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw IoError("read", path_, reason(errno));
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  void write(const char* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::write(fd_, data + done, size - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw IoError("write", path_, reason(errno));
      }
      if (n == 0) throw IoError("write", path_, "no progress");
      done += static_cast<std::size_t>(n);
    }
  }

  void sync() override {
    while (::fsync(fd_) != 0) {
      if (errno != EINTR) throw IoError("sync", path_, reason(errno));
    }
  }

  void reserve(std::uint64_t length) override {
    int error;
    while ((error = ::posix_fallocate(fd_, 0, static_cast<off_t>(length))) == EINTR) {
    }
    if (error != 0) throw IoError("reserve", path_, reason(error));
  }

  void truncate(std::uint64_t length) override {
    while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
      if (errno != EINTR) throw IoError("truncate", path_, reason(errno));
    }
  }

 private:
  int fd_;
  std::string path_;
};

int openRetrying(const std::string& path, int flags, mode_t mode = 0) {
  for (;;) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Opens `path` as a regular file, or fails. The open itself never blocks:
// a FIFO would wait there for a writer forever, a device for its carrier.
// Whatever the path names once symbolic links are followed is what counts.
std::unique_ptr<PosixFile> openRegular(const std::string& path, int flags, mode_t mode = 0) {
  int fd = openRetrying(path, flags | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) {
    int error = errno;
    // A socket cannot be opened at all; say what it is rather than ENXIO.
    struct stat st {};
    if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      throw NotRegularFile("open", path);
    }
    throw IoError("open", path, reason(error));
  }
  auto file = std::make_unique<PosixFile>(fd, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw IoError("open", path, reason(errno));
  if (S_ISDIR(st.st_mode)) throw IoError("open", path, reason(EISDIR));
  if (!S_ISREG(st.st_mode)) throw NotRegularFile("open", path);
  int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) throw IoError("open", path, reason(errno));
  return file;
}

// Does `path` still name the file open as `fd`? Not when it was removed or
// replaced (by a rename) since it was opened.
bool namesOpenFile(const std::string& path, int fd) {
  struct stat named {}, open {};
  if (::fstat(fd, &open) != 0) throw IoError("open", path, reason(errno));
  if (::stat(path.c_str(), &named) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw IoError("open", path, reason(errno));
  }
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

using Clock = std::chrono::steady_clock;

struct flock wholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however long the file grows
  return lock;
}

// Tries once to take a lock on the whole file, held by the open file
// description and so released when it is closed.
bool tryLock(int fd, const std::string& path, short type) {
  struct flock lock = wholeFile(type);
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    throw IoError("lock", path, reason(errno));
  }
}

// The signal that ends a waiting fcntl at its deadline. Its handler does
// nothing and is installed without SA_RESTART, so the fcntl returns EINTR.
// Installed here, once, rather than by main: a timer signal without its
// handler would end the process, and tests use this layer in-process.
int wakeSignal(const std::string& path) {
  static const int installed = [] {
    struct sigaction action {};
    action.sa_handler = +[](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    return ::sigaction(SIGRTMIN + 2, &action, nullptr) == 0 ? 0 : errno;
  }();
  if (installed != 0) throw IoError("lock", path, reason(installed));
  return SIGRTMIN + 2;
}

// A timer that signals the calling thread, and only it, at the deadline and
// every few milliseconds after: a signal that came just before the thread
// entered the kernel would otherwise leave it waiting there for good. The
// signal is let through to this thread while the alarm exists.
class DeadlineAlarm {
 public:
  DeadlineAlarm(Clock::time_point deadline, const std::string& path) {
    int signal = wakeSignal(path);
    struct sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = signal;
#ifdef sigev_notify_thread_id
    event.sigev_notify_thread_id = ::gettid();
#else
    event._sigev_un._tid = ::gettid();
#endif
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) throw IoError("lock", path, reason(errno));
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &wake, &mask_);
    auto left = std::max(deadline - Clock::now(), Clock::duration(std::chrono::nanoseconds(1)));
    struct itimerspec when {};
    when.it_value = timespecOf(left);
    when.it_interval = timespecOf(std::chrono::milliseconds(5));
    if (::timer_settime(timer_, 0, &when, nullptr) != 0) {
      int error = errno;
      release();
      throw IoError("lock", path, reason(error));
    }
  }
  ~DeadlineAlarm() { release(); }
  DeadlineAlarm(const DeadlineAlarm&) = delete;
  DeadlineAlarm& operator=(const DeadlineAlarm&) = delete;

 private:
  static struct timespec timespecOf(Clock::duration d) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    struct timespec t {};
    t.tv_sec = static_cast<time_t>(ns / 1000000000);
    t.tv_nsec = static_cast<long>(ns % 1000000000);
    return t;
  }
  void release() {
    ::timer_delete(timer_);
    ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
  }

  timer_t timer_{};
  sigset_t mask_{};
};

// Who holds what keeps a lock of `type` out: a reader is another program
// (the statistics viewer), a writer another run.
std::string holderOf(int fd, short type) {
  struct flock lock = wholeFile(type);
  if (type == F_WRLCK && ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_RDLCK) return "another program";
  return "another run";
}

// Takes the lock, waiting in the kernel until it is had or the deadline is
// there: whoever lets go next lets this one in at once.
void lockWaiting(int fd, const std::string& path, short type, Clock::time_point deadline,
                 std::chrono::milliseconds wait) {
  if (tryLock(fd, path, type)) return;
  if (Clock::now() < deadline) {
    DeadlineAlarm alarm(deadline, path);
    struct flock lock = wholeFile(type);
    for (;;) {
      if (::fcntl(fd, F_OFD_SETLKW, &lock) == 0) return;
      if (errno != EINTR) throw IoError("lock", path, reason(errno));
      if (Clock::now() >= deadline) break;
    }
  }
  throw LockBusy(path, "still in use by " + holderOf(fd, type) + " after " + waitText(wait));
}

// Opens and locks `path`, and makes sure that the file locked is the one
// the path names when the lock is had: a file removed or renamed over while
// this run waited is left, and the one there now opened and locked, within
// the same deadline (and once more after it, for a file replaced just as
// it ran out).
std::unique_ptr<File> openLocked(const std::string& path, int flags, short type, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  for (bool late = false;; late = Clock::now() >= deadline) {
    auto file = openRegular(path, flags, 0666);
    lockWaiting(file->fd(), path, type, deadline, wait);
    if (namesOpenFile(path, file->fd())) return file;
    if (late) throw IoError("lock", path, "still being replaced by another program after " + waitText(wait));
  }
}

// Opens the file at `path` itself, never one a link there points to, and
// holds it as the only writer, or fails.
std::unique_ptr<File> openOwnFile(const std::string& path, bool create) {
  const int fd = openRetrying(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | (create ? O_CREAT : 0), 0666);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT && !create) return nullptr;
    struct stat st {};
    if (error == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      throw SymbolicLinkRefused(path);
    }
    if (error == ENXIO) throw NotRegularFile("open", path);
    throw IoError("open", path, reason(error));
  }
  auto file = std::make_unique<PosixFile>(fd, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw IoError("open", path, reason(errno));
  if (!S_ISREG(st.st_mode)) throw IoError("open", path, kNotRegularFile);
  if (st.st_nlink > 1) throw IoError("open", path, kOtherNames);
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) throw IoError("open", path, reason(errno));
  if (!tryLock(fd, path, F_WRLCK)) throw IoError("lock", path, "still in use by " + holderOf(fd, F_WRLCK));
  // Renamed or replaced between the open and the lock: the name is no
  // longer this file's.
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
    throw IoError("lock", path, "replaced while it was opened");
  }
  return file;
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> openShared(const std::string& path) override { return openRegular(path, O_RDONLY); }

  std::unique_ptr<File> openExclusive(const std::string& path,
                                      std::chrono::milliseconds wait) override {
    return openLocked(path, O_RDWR | O_CREAT, F_WRLCK, wait);
  }

  std::unique_ptr<File> openSharedLocked(const std::string& path,
                                         std::chrono::milliseconds wait) override {
    return openLocked(path, O_RDONLY, F_RDLCK, wait);
  }

  std::unique_ptr<File> openForWriting(const std::string& path) override {
    return openRegular(path, O_RDWR | O_CREAT, 0666);
  }

  std::unique_ptr<File> openOwn(const std::string& path, bool create) override { return openOwnFile(path, create); }

  std::unique_ptr<File> createNew(const std::string& path) override {
    // O_EXCL refuses a name that is there, a link included, dangling or not.
    int fd = openRetrying(path, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, 0666);
    if (fd < 0 && errno == EEXIST) return nullptr;
    if (fd < 0) throw IoError("open", path, reason(errno));
    return std::make_unique<PosixFile>(fd, path);
  }

  void syncDirectoryOf(const std::string& path) override {
    auto slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = openRetrying(dir, O_RDONLY | O_DIRECTORY);
    if (fd < 0) throw IoError("sync", dir, reason(errno));
    PosixFile directory(fd, dir);
    directory.sync();
  }

  // A new file's sync writes its data, the allocation of its blocks and its
  // creation, and syncs in turn would each wait for all of that on their
  // own. So the writing of every file is begun first: the device writes
  // their data together, their blocks are allocated together (one commit of
  // a journal serves them all), and the later syncs find most of their part
  // done. Threads syncing at once did as well, but starting and ending them
  // (their stacks mapped and unmapped) cost more than the waits they saved.
  // Each file is still synced, and its own failure told.
  std::vector<std::optional<IoError>> syncEach(const std::vector<File*>& files) override {
#ifdef SYNC_FILE_RANGE_WRITE
    if (files.size() > 1) {
      for (File* f : files) {
        // Only a head start: a failure here is the sync's to report.
        if (auto* file = dynamic_cast<PosixFile*>(f)) ::sync_file_range(file->fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
      }
    }
#endif
    return FileSystem::syncEach(files);
  }

  void removeFile(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw IoError("remove", path, reason(errno));
  }

  void renameFile(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) throw IoError("rename", to, reason(errno));
  }

  std::optional<std::uint64_t> sizeOf(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }

  bool isLoneFile(const std::string& path) override {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid();
  }

  std::optional<FileId> identify(const std::string& path, LastLink last) override {
    struct stat st {};
    const char* name = path.empty() ? "." : path.c_str();
    if ((last == LastLink::Follow ? ::stat(name, &st) : ::lstat(name, &st)) != 0) return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  }

  std::vector<std::string> namesIn(const std::string& directory) override {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
  }
};

}  // namespace

std::string nativePath(std::string_view logged) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (logged.size() >= 2 && letter(logged[0]) && logged[1] == ':') logged.remove_prefix(2);
  std::string path(logged);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

FileSystem& systemFileSystem() {
  static PosixFileSystem instance;
  return instance;
}

}  // namespace harvane::platform
