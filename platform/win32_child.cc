// runChild on Windows: CreateProcessW with a command line quoted as
// CommandLineToArgvW splits it, no shell; the program found here, never by
// CreateProcessW's own search; a batch file refused; the child in a job
// object of its own, so that TerminateJobObject at the deadline ends what it started too;
// the input written by a thread of its own, which owns its copy of the
// bytes and its end of the pipe, so that a reader that never reads cannot
// hold this process.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/child.h"

namespace harvane::platform {
namespace {

std::string systemReason(DWORD error) {
  char* text = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = n > 0 ? std::string(text, n) : "error " + std::to_string(error);
  if (text) ::LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) out.pop_back();
  return out;
}

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// One argument as CommandLineToArgvW (and the C runtime) gives it back:
// quoted when it holds a space, a tab or a quote, or is empty; backslashes
// doubled only in front of a quote.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(2 * slashes, L'\\');
  return out + L"\"";
}

bool isFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring::size_type lastSeparator(const std::wstring& path) { return path.find_last_of(L"\\/:"); }

// The name of a path's last part, for the system: what follows a stream's
// colon left out, and trailing dots and spaces, which Windows drops.
std::wstring finalName(const std::wstring& path) {
  const auto separator = path.find_last_of(L"\\/");
  std::wstring name = path.substr(separator == std::wstring::npos ? 0 : separator + 1);
  name = name.substr(0, name.find(L':'));
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
  return name;
}

bool hasExtension(const std::wstring& name) { return finalName(name).find(L'.') != std::wstring::npos; }

// CreateProcessW hands a .bat or .cmd file to cmd.exe, which reads the
// arguments as commands of its own: "&" would start another command and
// "%OS%" be replaced.
bool isBatchFile(const std::wstring& path) {
  const std::wstring name = finalName(path);
  const auto dot = name.rfind(L'.');
  if (dot == std::wstring::npos) return false;
  const std::wstring_view extension = std::wstring_view(name).substr(dot);
  for (const wchar_t* batch : {L".bat", L".cmd"}) {
    if (::CompareStringOrdinal(extension.data(), static_cast<int>(extension.size()), batch, 4, TRUE) == CSTR_EQUAL) {
      return true;
    }
  }
  return false;
}

// The file that `base` names: itself, or with .exe or .com added to a name
// without an extension.
std::optional<std::wstring> programAt(const std::wstring& base) {
  if (hasExtension(base)) {
    if (isFile(base)) return base;
    return std::nullopt;
  }
  for (const wchar_t* extension : {L".exe", L".com"}) {
    if (isFile(base + extension)) return base + extension;
  }
  return std::nullopt;
}

// A name without a directory, looked for in the directories of PATH and
// nowhere else: CreateProcessW would try this program's own directory and
// the current one first, where a file planted beside the board would be
// taken for the sysop's program.
std::optional<std::wstring> inPath(const std::wstring& name) {
  const DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring path(size, L'\0');
  path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), size));
  std::wstring::size_type begin = 0;
  while (begin <= path.size()) {
    const auto end = std::min(path.find(L';', begin), path.size());
    std::wstring directory = path.substr(begin, end - begin);
    begin = end + 1;
    directory.erase(std::remove(directory.begin(), directory.end(), L'"'), directory.end());
    // An empty entry would mean the current directory.
    if (directory.empty()) continue;
    if (directory.back() != L'\\' && directory.back() != L'/') directory += L'\\';
    if (auto found = programAt(directory + name)) return found;
  }
  return std::nullopt;
}

// The program that `argv0` names, as a full path, or why none is run.
std::optional<std::wstring> programOf(const std::wstring& argv0, std::string& whyNot) {
  std::optional<std::wstring> found;
  if (lastSeparator(argv0) == std::wstring::npos) {
    found = inPath(argv0);
    if (!found) whyNot = "not found in any directory of PATH";
  } else {
    found = programAt(argv0);
    if (!found) whyNot = systemReason(ERROR_FILE_NOT_FOUND);
  }
  if (!found) return std::nullopt;
  DWORD size = ::GetFullPathNameW(found->c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  if (size > 0) size = ::GetFullPathNameW(found->c_str(), size, full.data(), nullptr);
  if (size == 0 || size >= full.size()) {
    whyNot = systemReason(::GetLastError());
    return std::nullopt;
  }
  full.resize(size);
  if (isBatchFile(full)) {
    whyNot = "it is a batch file, which Windows runs through cmd.exe, and cmd.exe would take its arguments for "
             "commands (name cmd.exe itself to run one so)";
    return std::nullopt;
  }
  return full;
}

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(HANDLE h = nullptr) {
    if (h_ && h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_;
};

// What the writing thread owns; it frees it when it is done.
struct Feed {
  std::string bytes;
  HANDLE pipe;
};

DWORD WINAPI feedChild(void* param) {
  std::unique_ptr<Feed> feed(static_cast<Feed*>(param));
  std::size_t done = 0;
  while (done < feed->bytes.size()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(feed->bytes.size() - done, 1 << 20));
    // Fails once the child closed its input or the write was cancelled.
    if (!::WriteFile(feed->pipe, feed->bytes.data() + done, chunk, &n, nullptr)) break;
    done += n;
  }
  ::CloseHandle(feed->pipe);
  return 0;
}

DWORD millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<DWORD>(std::min<std::int64_t>(left.count(), 0x7fffffff));
}

}  // namespace

ChildEnd runChildWithOutput(const std::vector<std::string>& argv, std::string_view input,
                            std::chrono::steady_clock::time_point deadline, ChildOutput output) {
  if (argv.empty()) return {ChildEnd::How::NotStarted, 0, "no program named"};
  std::string whyNot;
  std::optional<std::wstring> program = programOf(wide(argv.front()), whyNot);
  if (!program) return {ChildEnd::How::NotStarted, 0, whyNot};
  std::wstring command;
  for (const std::string& a : argv) command += (command.empty() ? L"" : L" ") + quoted(wide(a));

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!::CreatePipe(&r, &w, &inherit, 0)) return {ChildEnd::How::NotStarted, 0, systemReason(::GetLastError())};
  Handle readEnd(r), writeEnd(w);
  ::SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, 0);
  HANDLE errors = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_ERROR_HANDLE), ::GetCurrentProcess(), &errors, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
  Handle errorCopy(errors);
  Handle nowhere(output == ChildOutput::Discarded
                     ? ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr)
                     : nullptr);
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.get()) return {ChildEnd::How::NotStarted, 0, systemReason(::GetLastError())};

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = readEnd.get();
  startup.hStdOutput =
      nowhere.get() && nowhere.get() != INVALID_HANDLE_VALUE ? nowhere.get() : errorCopy.get();
  startup.hStdError = errorCopy.get();
  PROCESS_INFORMATION process{};
  // Suspended until it is in the job, so that nothing it starts escapes.
  if (!::CreateProcessW(program->c_str(), command.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &process)) {
    return {ChildEnd::How::NotStarted, 0, systemReason(::GetLastError())};
  }
  Handle child(process.hProcess), thread(process.hThread);
  if (!::AssignProcessToJobObject(job.get(), child.get())) {
    const DWORD error = ::GetLastError();
    ::TerminateProcess(child.get(), 1);
    ::WaitForSingleObject(child.get(), INFINITE);
    return {ChildEnd::How::NotStarted, 0, systemReason(error)};
  }
  ::ResumeThread(thread.get());
  readEnd.reset();
  errorCopy.reset();
  nowhere.reset();

  Handle writer;
  if (!input.empty()) {
    auto* feed = new Feed{std::string(input), writeEnd.get()};
    HANDLE t = ::CreateThread(nullptr, 0, feedChild, feed, 0, nullptr);
    if (t) {
      writeEnd.release();
      writer.reset(t);
    } else {
      delete feed;
    }
  }
  writeEnd.reset();

  ChildEnd end{ChildEnd::How::Exited, 0, {}};
  if (::WaitForSingleObject(child.get(), millisecondsUntil(deadline)) == WAIT_TIMEOUT) {
    ::TerminateJobObject(job.get(), 1);
    ::WaitForSingleObject(child.get(), INFINITE);
    end = {ChildEnd::How::TimedOut, 0, {}};
  } else {
    DWORD code = 0;
    if (::GetExitCodeProcess(child.get(), &code)) {
      end.code = static_cast<int>(code);
    } else {
      end = {ChildEnd::How::Exited, -1, systemReason(::GetLastError())};
    }
  }
  if (writer.get()) {
    // The input is all the child wanted: a write that something it left
    // behind keeps waiting is given up, and the thread ends on its own.
    ::CancelSynchronousIo(writer.get());
    ::WaitForSingleObject(writer.get(), std::min<DWORD>(millisecondsUntil(deadline), 100));
  }
  return end;
}

}  // namespace harvane::platform
