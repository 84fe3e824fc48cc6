// FileSystem on Win32. Sharing modes do the locking here: the caller log is
// opened sharing reading and writing with the host, callerlog.dat with no
// sharing at all for an update and sharing reading only for a reader, and
// an open that meets a sharing violation is retried until the wait is over.
#include <windows.h>

#include <thread>

#include "platform/file.h"
#include "platform/wait_text.h"

namespace harvane::platform {
namespace {

// Paths are the bytes the host wrote, in the system's code page.
std::wstring wide(const std::string& path) {
  if (path.empty()) return std::wstring();
  int n = ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), out.data(), n);
  return out;
}

std::string reason(DWORD error) {
  char* text = nullptr;
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                             reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = n ? std::string(text, n) : "error " + std::to_string(error);
  if (text) ::LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' ')) {
    out.pop_back();
  }
  return out;
}


class Win32File final : public File {
 public:
  Win32File(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~Win32File() override { ::CloseHandle(handle_); }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  std::uint64_t seek(std::int64_t offset, Whence whence) override {
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER result;
    DWORD how = whence == Whence::Start ? FILE_BEGIN : whence == Whence::Current ? FILE_CURRENT : FILE_END;
    if (!::SetFilePointerEx(handle_, distance, &result, how)) throw IoError("seek", path_, reason(::GetLastError()));
    return static_cast<std::uint64_t>(result.QuadPart);
  }

  std::size_t read(char* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
      DWORD got = 0;
      if (!::ReadFile(handle_, data + done, chunk, &got, nullptr)) {
        throw IoError("read", path_, reason(::GetLastError()));
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  void write(const char* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
      DWORD put = 0;
      if (!::WriteFile(handle_, data + done, chunk, &put, nullptr)) {
        throw IoError("write", path_, reason(::GetLastError()));
      }
      if (put == 0) throw IoError("write", path_, "no progress");
      done += put;
    }
  }

  void sync() override {
    if (!::FlushFileBuffers(handle_)) throw IoError("sync", path_, reason(::GetLastError()));
  }

  // Setting the end of the file allocates its clusters, so a disk without
  // the room fails here rather than in a later write.
  void reserve(std::uint64_t length) override {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle_, &size)) throw IoError("reserve", path_, reason(::GetLastError()));
    if (static_cast<std::uint64_t>(size.QuadPart) >= length) return;
    setLength(length, "reserve");
  }

  void truncate(std::uint64_t length) override { setLength(length, "truncate"); }

 private:
  void setLength(std::uint64_t length, const char* op) {
    LARGE_INTEGER at, was;
    at.QuadPart = static_cast<LONGLONG>(length);
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(handle_, zero, &was, FILE_CURRENT) || !::SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(handle_)) {
      throw IoError(op, path_, reason(::GetLastError()));
    }
    ::SetFilePointerEx(handle_, was, nullptr, FILE_BEGIN);
  }

  HANDLE handle_;
  std::string path_;
};

// Only readers hold `name` when a reader could open it now: an update
// shares nothing, so its open keeps every reader out.
bool onlyReadersHold(const std::wstring& name) {
  HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(h);
  return true;
}

// Opens with the given sharing, retrying a sharing violation until `wait`
// is over; that failure is the "lock" of the other platforms. Only a file
// on a disk is taken: a pipe, a console or a device is refused.
//
// The open of the path is the lock itself, and no holder shares deletion,
// so the file held is always the file the path names: nothing can remove
// or rename it while it is held, as can happen on POSIX while a run waits.
std::unique_ptr<File> openRetrying(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                                   std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  std::wstring name = wide(path);
  for (;;) {
    HANDLE h = ::CreateFileW(name.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      auto file = std::make_unique<Win32File>(h, path);
      if (::GetFileType(h) != FILE_TYPE_DISK) throw NotRegularFile("open", path);
      return file;
    }
    DWORD error = ::GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) {
      throw IoError("open", path, reason(error));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // A writer kept out by readers only is told so: they are the
      // statistics viewer, not a run.
      const bool readers = (access & GENERIC_WRITE) != 0 && onlyReadersHold(name);
      throw LockBusy(path, std::string("still in use by ") + (readers ? "another program" : "another run") + " after " +
                               waitText(wait));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class Win32FileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> openShared(const std::string& path) override {
    return openRetrying(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                        std::chrono::milliseconds(0));
  }

  std::unique_ptr<File> openExclusive(const std::string& path, std::chrono::milliseconds wait) override {
    return openRetrying(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS, wait);
  }

  std::unique_ptr<File> openSharedLocked(const std::string& path, std::chrono::milliseconds wait) override {
    return openRetrying(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, wait);
  }

  // Readers open with every sharing, so they neither keep this open out nor
  // are kept out by it.
  std::unique_ptr<File> openForWriting(const std::string& path) override {
    return openRetrying(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS,
                        std::chrono::milliseconds(0));
  }

  std::unique_ptr<File> createNew(const std::string& path) override {
    // CREATE_NEW refuses a name that is there, a link included.
    HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return std::make_unique<Win32File>(h, path);
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return nullptr;
    throw IoError("open", path, reason(error));
  }

  // The name itself is opened, not what a reparse point there (a symbolic
  // link, a junction, a mount point) leads to; sharing nothing holds it.
  std::unique_ptr<File> openOwn(const std::string& path, bool create) override {
    HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (!create && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) return nullptr;
      if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        throw IoError("lock", path, "still in use by another run");
      }
      throw IoError("open", path, reason(error));
    }
    auto file = std::make_unique<Win32File>(h, path);
    if (::GetFileType(h) != FILE_TYPE_DISK) throw NotRegularFile("open", path);
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) throw IoError("open", path, reason(::GetLastError()));
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) throw SymbolicLinkRefused(path);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) throw NotRegularFile("open", path);
    if (info.nNumberOfLinks > 1) throw IoError("open", path, kOtherNames);
    return file;
  }

  // The file system keeps directory entries itself; there is no call to
  // flush one.
  void syncDirectoryOf(const std::string&) override {}

  void removeFile(const std::string& path) override {
    if (!::DeleteFileW(wide(path).c_str())) {
      DWORD error = ::GetLastError();
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) throw IoError("remove", path, reason(error));
    }
  }

  void renameFile(const std::string& from, const std::string& to) override {
    // A reader that has `to` open without sharing deletion (a web server, a
    // board's display) holds the rename up for a moment; wait for it as a
    // writer waits for the lock, briefly.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
      if (::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
      DWORD error = ::GetLastError();
      if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) ||
          std::chrono::steady_clock::now() >= deadline) {
        throw IoError("rename", to, reason(error));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::optional<std::uint64_t> sizeOf(const std::string& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }

  // The name itself, a link or junction not followed; a file of any owner
  // that this user may delete counts as the user's.
  bool isLoneFile(const std::string& path) override {
    HANDLE h = ::CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    const DWORD notPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    return known && (info.dwFileAttributes & notPlain) == 0 && info.nNumberOfLinks == 1;
  }

  // Through a handle, opened for no access at all and sharing everything,
  // so that no holder of the file keeps it out and it keeps no one out.
  std::optional<FileId> identify(const std::string& path, LastLink last) override {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (last == LastLink::Keep ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h = ::CreateFileW(wide(path.empty() ? "." : path).c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    if (!known) return std::nullopt;
    return FileId{info.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  }

  std::vector<std::string> namesIn(const std::string& directory) override {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    std::string pattern = directory.empty() ? std::string(".") : directory;
    if (pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
    pattern += '*';
    HANDLE h = ::FindFirstFileW(wide(pattern).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const int n = ::WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr,
                                          nullptr);
      std::string out(static_cast<std::size_t>(n), '\0');
      ::WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()), out.data(), n, nullptr, nullptr);
      names.push_back(out);
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    return names;
  }
};

}  // namespace

// On Windows the host's paths are this system's own.
std::string nativePath(std::string_view logged) { return std::string(logged); }

FileSystem& systemFileSystem() {
  static Win32FileSystem instance;
  return instance;
}

}  // namespace harvane::platform
