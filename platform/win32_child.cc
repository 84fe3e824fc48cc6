// runChild on Windows: CreateProcessW with a command line quoted as
// CommandLineToArgvW splits it, no shell; the child in a job object of its
// own, so that TerminateJobObject at the deadline ends what it started too;
// the input written by a thread of its own, which owns its copy of the
// bytes and its end of the pipe, so that a reader that never reads cannot
// hold this process.
#include <windows.h>

#include <algorithm>
#include <memory>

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

ChildEnd runChild(const std::vector<std::string>& argv, std::string_view input,
                  std::chrono::steady_clock::time_point deadline) {
  if (argv.empty()) return {ChildEnd::How::NotStarted, 0, "no program named"};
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
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.get()) return {ChildEnd::How::NotStarted, 0, systemReason(::GetLastError())};

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = readEnd.get();
  startup.hStdOutput = errorCopy.get();
  startup.hStdError = errorCopy.get();
  PROCESS_INFORMATION process{};
  // Suspended until it is in the job, so that nothing it starts escapes.
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                        nullptr, nullptr, &startup, &process)) {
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
