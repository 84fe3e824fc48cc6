// runChild on POSIX: posix_spawnp with an argv, no shell; the input fed
// through a pipe while the child runs; the wait bounded by a pidfd, or by
// short sleeps where the system has none.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/child.h"

extern char** environ;

namespace harvane::platform {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The spawn's attributes and file actions, destroyed on every path.
struct Spawn {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  Spawn() {
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_init(&actions);
  }
  ~Spawn() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
  }
};

ChildEnd ended(int wstatus) {
  if (WIFSIGNALED(wstatus)) return {ChildEnd::How::Killed, WTERMSIG(wstatus), {}};
  return {ChildEnd::How::Exited, WEXITSTATUS(wstatus), {}};
}

// Writes what the pipe takes now; false once the child can take no more.
bool feed(int fd, std::string_view& input) {
  while (!input.empty()) {
    const ssize_t n = ::write(fd, input.data(), input.size());
    if (n > 0) {
      input.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // EAGAIN: full for now; EPIPE: the child closed its input.
      return n < 0 && errno == EAGAIN;
    }
  }
  return false;
}

}  // namespace

ChildEnd runChildWithOutput(const std::vector<std::string>& argv, std::string_view input,
                            std::chrono::steady_clock::time_point deadline, ChildOutput output) {
  if (argv.empty()) return {ChildEnd::How::NotStarted, 0, "no program named"};
  // Ignored, as a host may pass it on, SIGCHLD has the system reap the
  // child itself, and its status is lost to the wait below.
  ::signal(SIGCHLD, SIG_DFL);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {ChildEnd::How::NotStarted, 0, std::strerror(errno)};
  Descriptor readEnd(ends[0]);
  Descriptor writeEnd(ends[1]);
  ::fcntl(writeEnd.get(), F_SETFL, O_NONBLOCK);
  // As much as the pipe holds goes in before the child exists: a session
  // fits, so the child finds all of it whenever it reads.
  bool feeding = feed(writeEnd.get(), input);
  if (!feeding) writeEnd.reset();

  Spawn spawn;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&spawn.attr, &none);
  // Every signal this process ignores (SIGPIPE) back to its default: a
  // script's pipelines rely on it.
  ::posix_spawnattr_setsigdefault(&spawn.attr, &all);
  ::posix_spawnattr_setpgroup(&spawn.attr, 0);
  ::posix_spawnattr_setflags(&spawn.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  ::posix_spawn_file_actions_adddup2(&spawn.actions, readEnd.get(), 0);
  if (output == ChildOutput::Discarded) {
    ::posix_spawn_file_actions_addopen(&spawn.actions, 1, "/dev/null", O_WRONLY, 0);
  } else {
    ::posix_spawn_file_actions_adddup2(&spawn.actions, 2, 1);
  }

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, args[0], &spawn.actions, &spawn.attr, args.data(), environ);
  if (error != 0) return {ChildEnd::How::NotStarted, 0, std::strerror(error)};
  readEnd.reset();

  // Becomes readable when the child ends, so that one poll waits for the
  // end and for room in the pipe together.
  Descriptor pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  int wstatus = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return {ChildEnd::How::Exited, -1, std::strerror(errno)};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(-pid, SIGKILL);
      while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
      }
      return {ChildEnd::How::TimedOut, 0, {}};
    }
    pollfd watch[2];
    nfds_t count = 0;
    if (pidFd.get() >= 0) watch[count++] = {pidFd.get(), POLLIN, 0};
    if (feeding) watch[count++] = {writeEnd.get(), POLLOUT, 0};
    // Without a pidfd the end is seen within a few milliseconds.
    const int wait = pidFd.get() >= 0 ? static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30))
                                      : static_cast<int>(std::min<std::int64_t>(left.count(), 5));
    if (count == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
      continue;
    }
    if (::poll(watch, count, wait) < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (feeding && (watch[count - 1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      feeding = feed(writeEnd.get(), input);
      if (!feeding) writeEnd.reset();
    }
  }
  return ended(wstatus);
}

}  // namespace harvane::platform
