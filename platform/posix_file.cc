// FileSystem on POSIX. Interrupted calls are retried and short reads and
// writes completed here, so that no caller has to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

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

// Tries once to take a lock on the whole file, held by the open file
// description and so released when it is closed.
bool tryLock(int fd, const std::string& path, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    throw IoError("lock", path, reason(errno));
  }
}


void lockWaiting(int fd, const std::string& path, short type, std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  while (!tryLock(fd, path, type)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      throw IoError("lock", path, "still in use by another run after " + waitText(wait));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> openShared(const std::string& path) override {
    int fd = openRetrying(path, O_RDONLY);
    if (fd < 0) throw IoError("open", path, reason(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
      ::close(fd);
      throw IoError("open", path, reason(error));
    }
    return std::make_unique<PosixFile>(fd, path);
  }

  std::unique_ptr<File> openExclusive(const std::string& path,
                                      std::chrono::milliseconds wait) override {
    int fd = openRetrying(path, O_RDWR | O_CREAT, 0666);
    if (fd < 0) throw IoError("open", path, reason(errno));
    auto file = std::make_unique<PosixFile>(fd, path);
    lockWaiting(fd, path, F_WRLCK, wait);
    return file;
  }

  std::unique_ptr<File> openSharedLocked(const std::string& path,
                                         std::chrono::milliseconds wait) override {
    auto file = openShared(path);
    lockWaiting(static_cast<PosixFile&>(*file).fd(), path, F_RDLCK, wait);
    return file;
  }

  void syncDirectoryOf(const std::string& path) override {
    auto slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = openRetrying(dir, O_RDONLY | O_DIRECTORY);
    if (fd < 0) throw IoError("sync", dir, reason(errno));
    PosixFile directory(fd, dir);
    directory.sync();
  }

  void removeFile(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw IoError("remove", path, reason(errno));
  }

  std::optional<std::uint64_t> sizeOf(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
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
