// Runs a built program as its own process, the way a host's batch file
// would, and collects what it printed and its exit status.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace harvane::testing {

struct ProgramResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

inline std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A directory of its own under the system's temporary directory, removed
// with everything in it.
class TempDir {
 public:
  TempDir() {
    static std::atomic<unsigned> counter{0};
    auto base = std::filesystem::temp_directory_path();
#ifdef _WIN32
    unsigned long pid = ::GetCurrentProcessId();
#else
    unsigned long pid = static_cast<unsigned long>(::getpid());
#endif
    for (;;) {
      auto candidate = base / ("harvane-test-" + std::to_string(pid) + "-" + std::to_string(counter++));
      if (std::filesystem::create_directory(candidate)) {
        path_ = candidate.generic_string();
        break;
      }
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& data) const {
    std::ofstream(*this / name, std::ios::binary) << data;
  }
  // Copies a directory tree into this one.
  void copyFrom(const std::string& source) const {
    std::filesystem::copy(source, path_, std::filesystem::copy_options::recursive);
  }
  // The sample board as scripts/sample lays it out: example/, and the
  // shipped templates in its templates/ folder.
  void copySampleBoard(const std::string& example, const std::string& templates) const {
    copyFrom(example);
    std::filesystem::copy(templates, *this / "templates", std::filesystem::copy_options::recursive);
  }
  void makeDirectory(const std::string& name) const { std::filesystem::create_directories(*this / name); }

 private:
  std::string path_;
};

// Long past what any run of these programs takes on a loaded machine
// (under Wine or the sanitizers, with every core busy), and short of the
// suite's own limit for a test: a program that hangs fails its test, and
// no run fails for being slow.
constexpr std::chrono::milliseconds kHangTimeout{120000};

struct RunOptions {
  std::vector<std::string> args;  // behind the program's name
  std::string stdoutPath;         // instead of a file that is read back
  // Run as the user "nobody" when the tests run as root, so that file
  // permissions apply (POSIX only). Nobody runs a copy of the program
  // that it can reach, wherever the build tree lies.
  bool unprivileged = false;
  bool closeStdout = false;  // start it with standard output closed (POSIX only)
  // The most processes and threads its user may have (RLIMIT_NPROC,
  // POSIX only), or no limit of the test's own. Root is not held to it:
  // such a run is unprivileged too.
  int processLimit = 0;
  // The most files it may have open (RLIMIT_NOFILE, POSIX only), or no
  // limit of the test's own.
  int openFileLimit = 0;
  // The largest file it may write (RLIMIT_FSIZE, POSIX only, in bytes), or
  // no limit of the test's own.
  long long fileSizeLimit = 0;
  // Killed when still running after this long (zero: never), so that a
  // program that hangs fails its test instead of stopping the suite.
  std::chrono::milliseconds timeout{kHangTimeout};
};

inline std::string killedAfter(std::chrono::milliseconds timeout) {
  return "runProgram: killed after " + std::to_string(timeout.count()) + " ms\n";
}

#ifndef _WIN32
constexpr uid_t kNobody = 65534;

// The first directory from `path` upwards that the user nobody cannot pass
// through, or "" when there is none.
inline std::string barrierFor(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  for (fs::path p = path; !p.empty(); p = p.parent_path()) {
    if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none) return p.string();
    if (p == p.root_path()) break;
  }
  return "";
}

// A copy of `binary` that the user nobody can execute: the build tree may
// lie in a private directory (root's home, a 0700 temporary directory).
// Made once per program per test process and removed at its end. Throws
// when no such place can be made, so that a test fails rather than runs
// nothing.
inline std::string copyForNobody(const std::string& binary) {
  namespace fs = std::filesystem;
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<TempDir>> copies;
  std::lock_guard<std::mutex> guard(lock);
  auto& place = copies[binary];
  if (!place) {
    auto dir = std::make_unique<TempDir>();
    const auto readAndEnter = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir->path(), readAndEnter);
    if (auto barrier = barrierFor(dir->path()); !barrier.empty()) {
      throw std::runtime_error("the user nobody cannot enter " + barrier + ", so it cannot run a copy of " + binary +
                               " in " + dir->path());
    }
    auto copy = *dir / fs::path(binary).filename().string();
    fs::copy_file(binary, copy);
    fs::permissions(copy, readAndEnter);
    place = std::move(dir);
  }
  return *place / fs::path(binary).filename().string();
}

// Runs `binary` in `dir` with exactly the environment `env` ("NAME=value").
inline ProgramResult runProgram(const std::string& originalBinary, const std::string& dir,
                                const std::vector<std::string>& env, const RunOptions& options = {}) {
  const bool dropRoot = (options.unprivileged || options.processLimit > 0) && ::geteuid() == 0;
  const std::string binary = dropRoot ? copyForNobody(originalBinary) : originalBinary;
  static const char kExecFailed[] = "runProgram: the program could not be started\n";
  char outName[] = "/tmp/harvane-out-XXXXXX";
  char errName[] = "/tmp/harvane-err-XXXXXX";
  int outFd = ::mkstemp(outName);
  int errFd = ::mkstemp(errName);
  // Everything the child needs is made before the fork: tests may run
  // programs from several threads at once.
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  std::vector<char*> argv = {const_cast<char*>(binary.c_str())};
  for (const auto& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!options.stdoutPath.empty()) outFd = ::open(options.stdoutPath.c_str(), O_WRONLY);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    if (options.closeStdout) ::close(1);
    if (dropRoot) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(125);
    }
    if (options.processLimit > 0) {
      // Lowered after the change of user, which is measured against the
      // limit as it stands then.
      const rlimit limit{static_cast<rlim_t>(options.processLimit), static_cast<rlim_t>(options.processLimit)};
      if (::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(125);
    }
    if (options.openFileLimit > 0) {
      const rlimit limit{static_cast<rlim_t>(options.openFileLimit), static_cast<rlim_t>(options.openFileLimit)};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(125);
    }
    if (options.fileSizeLimit > 0) {
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execve(binary.c_str(), argv.data(), envp.data());
    // Said on the program's standard error, which the tests show on failure.
    [[maybe_unused]] auto ignored = ::write(2, kExecFailed, sizeof kExecFailed - 1);
    ::_exit(127);
  }
  bool killed = false;
  if (options.timeout.count() > 0) {
    // A descriptor that becomes readable when the child ends: waits with a
    // limit without touching the process's signals.
    int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd < 0) throw std::runtime_error("runProgram: pidfd_open failed");
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ended{pidFd, POLLIN, 0};
      int ready = left.count() > 0 ? ::poll(&ended, 1, static_cast<int>(left.count()) + 1) : 0;
      if (ready > 0) break;
      if (ready == 0) {
        ::kill(pid, SIGKILL);
        killed = true;
        break;
      }
    }
    ::close(pidFd);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  ::close(outFd);
  ::close(errFd);
  ProgramResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = readWholeFile(outName);
  result.err = readWholeFile(errName);
  if (killed) result.err += killedAfter(options.timeout);
  ::unlink(outName);
  ::unlink(errName);
  return result;
}
#else
inline std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    out.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  out.append(2 * slashes, '\\');
  return out + "\"";
}

inline ProgramResult runProgram(const std::string& binary, const std::string& dir,
                                const std::vector<std::string>& env, const RunOptions& options = {}) {
  TempDir scratch;
  std::string outName = options.stdoutPath.empty() ? scratch / "out" : options.stdoutPath;
  std::string errName = scratch / "err";
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out = ::CreateFileA(outName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             options.stdoutPath.empty() ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
  HANDLE err = ::CreateFileA(errName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The environment block: the given variables, and what Windows itself
  // needs to start a process.
  std::string block;
  for (const auto& e : env) block += e + '\0';
  if (const char* root = std::getenv("SystemRoot")) block += std::string("SystemRoot=") + root + '\0';
  block += '\0';
  std::string command = quoted(binary);
  for (const auto& a : options.args) command += " " + quoted(a);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  ProgramResult result;
  // The program and all it starts are one job, ended together at the
  // deadline and at the latest when this run lets go of it: a program the
  // killed one had started would otherwise live on, holding the test's own
  // standard output, which it inherited, and ctest would wait for it.
  HANDLE job = ::CreateJobObjectA(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job) ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  // Wine now and then fails to start a process when many start at once
  // (ERROR_INTERNAL_ERROR); the program never ran, so it is started again.
  // It starts suspended until it is in the job, so that nothing escapes it.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    started = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, block.data(),
                               dir.c_str(), &startup, &process);
    if (!started && ::GetLastError() != ERROR_INTERNAL_ERROR) break;
    if (!started) ::Sleep(50);
  }
  bool killed = false;
  if (started) {
    if (job) ::AssignProcessToJobObject(job, process.hProcess);
    ::ResumeThread(process.hThread);
    DWORD limit = options.timeout.count() > 0 ? static_cast<DWORD>(options.timeout.count()) : INFINITE;
    if (::WaitForSingleObject(process.hProcess, limit) == WAIT_TIMEOUT) {
      if (job) ::TerminateJobObject(job, 137);
      ::TerminateProcess(process.hProcess, 137);
      ::WaitForSingleObject(process.hProcess, INFINITE);
      killed = true;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    result.status = static_cast<int>(code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
  } else {
    result.err = "CreateProcess failed: error " + std::to_string(::GetLastError()) + "\n";
  }
  if (job) ::CloseHandle(job);
  ::CloseHandle(out);
  ::CloseHandle(err);
  if (options.stdoutPath.empty()) result.out = readWholeFile(outName);
  result.err += readWholeFile(errName);
  // Standard error stays in text mode there, where lines end in CR LF; the
  // tests compare the lines, so they are given with LF as elsewhere.
  for (std::size_t at; (at = result.err.find("\r\n")) != std::string::npos;) result.err.erase(at, 1);
  if (killed) result.err += killedAfter(options.timeout);
  return result;
}
#endif

}  // namespace harvane::testing
