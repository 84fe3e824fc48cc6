// Runs a built program as its own process, the way a host's batch file
// would, and collects what it printed and its exit status.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

struct RunOptions {
  std::vector<std::string> args;  // behind the program's name
  std::string stdoutPath;         // instead of a file that is read back
  // Run as the user "nobody" when the tests run as root, so that file
  // permissions apply.
  bool unprivileged = false;
  bool closeStdout = false;  // start it with standard output closed
};

// Runs `binary` in `dir` with exactly the environment `env` ("NAME=value").
inline ProgramResult runProgram(const std::string& binary, const std::string& dir,
                                const std::vector<std::string>& env, const RunOptions& options = {}) {
  char outName[] = "/tmp/harvane-out-XXXXXX";
  char errName[] = "/tmp/harvane-err-XXXXXX";
  int outFd = ::mkstemp(outName);
  int errFd = ::mkstemp(errName);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!options.stdoutPath.empty()) outFd = ::open(options.stdoutPath.c_str(), O_WRONLY);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    if (options.closeStdout) ::close(1);
    if (options.unprivileged && ::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(125);
    }
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(binary.c_str())};
    for (const auto& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execve(binary.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  ::close(outFd);
  ::close(errFd);
  ProgramResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = readWholeFile(outName);
  result.err = readWholeFile(errName);
  ::unlink(outName);
  ::unlink(errName);
  return result;
}

// A directory under /tmp that is removed with everything in it.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/harvane-test-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& data) const {
    std::ofstream(*this / name, std::ios::binary) << data;
  }

 private:
  std::string path_;
};

}  // namespace harvane::testing
