#include "platform/child.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#include "platform/process.h"
#include "testsupport/program.h"

namespace harvane::platform {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::readWholeFile;

const std::string kHelper = HARVANE_CHILD_HELPER;

std::chrono::steady_clock::time_point in(std::chrono::milliseconds d) { return std::chrono::steady_clock::now() + d; }

// The deadline of a child that is meant to end by itself: far longer than
// starting and ending a program takes on a loaded machine, or under Wine.
std::chrono::steady_clock::time_point patiently() { return in(120s); }

// This process's standard error, sent to a file while it lives: where a
// child's output goes.
class StandardErrorToFile {
 public:
  explicit StandardErrorToFile(const std::string& path) : path_(path) {
    std::fflush(stderr);
#ifdef _WIN32
    saved_ = ::GetStdHandle(STD_ERROR_HANDLE);
    file_ = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    ::SetStdHandle(STD_ERROR_HANDLE, file_);
#else
    saved_ = ::dup(2);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
#endif
  }
  ~StandardErrorToFile() { restore(); }
  std::string text() {
    restore();
    return readWholeFile(path_);
  }

 private:
  void restore() {
#ifdef _WIN32
    if (file_) {
      ::SetStdHandle(STD_ERROR_HANDLE, saved_);
      ::CloseHandle(file_);
      file_ = nullptr;
    }
#else
    if (saved_ >= 0) {
      ::dup2(saved_, 2);
      ::close(saved_);
      saved_ = -1;
    }
#endif
  }
  std::string path_;
#ifdef _WIN32
  HANDLE saved_ = nullptr;
  HANDLE file_ = nullptr;
#else
  int saved_ = -1;
#endif
};

class ChildTest : public ::testing::Test {
 protected:
  // As the programs' main functions do: a child that ends before reading
  // its input must not end the test with it.
  static void SetUpTestSuite() { prepareStandardOutput(); }
  TempDir dir;
};

TEST_F(ChildTest, GivesTheExitStatus) {
  for (int code : {0, 1, 3, 77}) {
    const ChildEnd end = runChild({kHelper, "exit", std::to_string(code)}, "", patiently());
    EXPECT_EQ(end.how, ChildEnd::How::Exited);
    EXPECT_EQ(end.code, code);
  }
  // Windows keeps all 32 bits (a crash is 0xC0000005): a status that reads
  // as negative is still the status the program gave.
  const ChildEnd negative = runChild({kHelper, "exit", "-1"}, "", patiently());
  EXPECT_EQ(negative.how, ChildEnd::How::Exited);
  EXPECT_EQ(describe(negative, 10s), "exited with status " + std::to_string(negative.code));
}

TEST_F(ChildTest, SaysWhyAProgramCannotStart) {
  const std::string notThere = dir / "no-such-program";
  const std::string notAProgram = dir / "text";
  dir.write("text", "just text\n");
  for (const std::string& program : {notThere, notAProgram, std::string("harvane-no-such-program-in-path")}) {
    SCOPED_TRACE(program);
    const ChildEnd end = runChild({program}, "{}", patiently());
    EXPECT_EQ(end.how, ChildEnd::How::NotStarted);
    EXPECT_FALSE(end.reason.empty());
    EXPECT_EQ(describe(end, 10s).rfind("could not be started: ", 0), 0u) << describe(end, 10s);
  }
  EXPECT_EQ(runChild({}, "", patiently()).how, ChildEnd::How::NotStarted);
}

TEST_F(ChildTest, KillsAChildThatOutlivesTheDeadline) {
  // Killed at the deadline, not waited for: it would sleep far longer than
  // a loaded machine could make the kill take.
  const auto start = std::chrono::steady_clock::now();
  const ChildEnd end = runChild({kHelper, "sleep", "600000"}, "", in(300ms));
  EXPECT_EQ(end.how, ChildEnd::How::TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 120s);
  EXPECT_EQ(describe(end, 1s), "was still running after 1 s and was killed");
}

TEST_F(ChildTest, PassesEachArgumentAsItStands) {
  const std::vector<std::string> args = {"$(touch pwned)", "; rm -rf ~", "it's \"quoted\"", "back\\slash\\",
                                         "", "two  spaces", "%PATH%", "*"};
  std::vector<std::string> argv = {kHelper, "args", dir / "args"};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_EQ(runChild(argv, "", patiently()).how, ChildEnd::How::Exited);
  std::string expected;
  for (const std::string& a : args) expected += a + "\n";
  EXPECT_EQ(readWholeFile(dir / "args"), expected);
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(ChildTest, DeliversTheWholeInputToAChildThatReadsLate) {
  // Far more than a pipe holds, read only after a while.
  const std::string input(3 << 20, 'x');
  const ChildEnd end = runChild({kHelper, "sleep", "200", "count", dir / "count"}, input, patiently());
  EXPECT_EQ(end.how, ChildEnd::How::Exited);
  EXPECT_EQ(readWholeFile(dir / "count"), std::to_string(input.size()));
}

TEST_F(ChildTest, AChildThatDoesNotReadItsInputIsNoFailure) {
  for (std::size_t size : {std::size_t{10}, std::size_t{3} << 20}) {
    const ChildEnd end = runChild({kHelper, "exit", "0"}, std::string(size, 'x'), patiently());
    EXPECT_EQ(end.how, ChildEnd::How::Exited);
    EXPECT_EQ(end.code, 0);
  }
}

// Its output with its errors, or its errors alone.
TEST_F(ChildTest, SendsTheChildsOutputAndErrorsToStandardError) {
  const struct {
    ChildOutput output;
    const char* seen;
  } cases[] = {{ChildOutput::ToStandardError, "hello!hello"}, {ChildOutput::Discarded, "!hello"}};
  for (const auto& c : cases) {
    StandardErrorToFile captured(dir / "err");
    const ChildEnd end = runChildWithOutput({kHelper, "say", "hello"}, "", patiently(), c.output);
    EXPECT_EQ(end.how, ChildEnd::How::Exited);
    EXPECT_EQ(end.code, 0);
    EXPECT_EQ(captured.text(), c.seen);
  }
}

#ifdef _WIN32
// PATH and the current directory of this process, set for a test and put
// back after it.
class PathAndDirectory {
 public:
  PathAndDirectory(const std::string& firstInPath, const std::string& directory)
      : directory_(std::filesystem::current_path()) {
    char value[32768];
    const DWORD n = ::GetEnvironmentVariableA("PATH", value, sizeof value);
    path_.assign(value, n < sizeof value ? n : 0);
    ::SetEnvironmentVariableA("PATH", (firstInPath + ";" + path_).c_str());
    std::filesystem::current_path(directory);
  }
  ~PathAndDirectory() {
    ::SetEnvironmentVariableA("PATH", path_.c_str());
    std::filesystem::current_path(directory_);
  }

 private:
  std::string path_;
  std::filesystem::path directory_;
};

TEST_F(ChildTest, AProgramNamedWithoutADirectoryIsTakenFromPathOnly) {
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::create_directories(dir / "board");
  std::filesystem::copy_file(kHelper, dir / "bin/harvane-in-path.exe");
  std::filesystem::copy_file(kHelper, dir / "board/harvane-planted.exe");
  const PathAndDirectory set(dir / "bin", dir / "board");
  const struct {
    std::string name;
    ChildEnd::How how;
  } cases[] = {
      {"harvane-in-path", ChildEnd::How::Exited},
      {"harvane-in-path.exe", ChildEnd::How::Exited},
      // In the current directory, and in this program's own: not in PATH.
      {"harvane-planted", ChildEnd::How::NotStarted},
      {"harvane-planted.exe", ChildEnd::How::NotStarted},
      {std::filesystem::path(kHelper).stem().string(), ChildEnd::How::NotStarted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildEnd end = runChild({c.name, "exit", "5"}, "", in(30s));
    EXPECT_EQ(end.how, c.how) << describe(end, 10s);
    if (c.how == ChildEnd::How::Exited) {
      EXPECT_EQ(end.code, 5);
    }
  }
  // Named with its directory, it runs from there.
  EXPECT_EQ(runChild({"./harvane-planted.exe", "exit", "5"}, "", in(30s)).code, 5);
}

TEST_F(ChildTest, ABatchFileIsNotStarted) {
  // cmd.exe would read "&" as a second command and replace %OS%.
  const std::string batch = "@echo ran> \"%~dp0ran\"\r\n";
  dir.write("hook.bat", batch);
  dir.write("hook.cmd", batch);
  const PathAndDirectory set(dir.path(), dir.path());
  for (const std::string& name : {dir / "hook.bat", dir / "HOOK.BAT", dir / "hook.cmd", dir / "hook.bat.",
                                  dir / "hook.cmd  ", std::string("hook.bat"), std::string("hook.cmd")}) {
    SCOPED_TRACE(name);
    const ChildEnd end = runChild({name, "x&echo>pwned", "%OS%"}, "", in(30s));
    EXPECT_EQ(end.how, ChildEnd::How::NotStarted);
    EXPECT_NE(end.reason.find("batch file"), std::string::npos) << end.reason;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}
#endif

#ifndef _WIN32
// Process groups, signals and a shell to start grandchildren: POSIX only.
// Neither gone nor a zombie (which the init process of a container may
// never reap).
bool running(pid_t pid) {
  const std::string stat = readWholeFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(") ");
  return close != std::string::npos && stat.compare(close + 2, 1, "Z") != 0;
}

// Whether the process is still running after the system had a minute to
// end it, looked at now and then.
bool stillRunning(pid_t pid) {
  for (const auto until = in(60s); running(pid) && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(10ms);
  }
  return running(pid);
}

TEST_F(ChildTest, TheKillAtTheDeadlineReachesWhatTheChildStarted) {
  const std::string pidFile = dir / "grandchild";
  // The shell must have started the grandchild before the deadline: on a
  // loaded machine it may not have by the first one, so each try is given
  // twice the time of the one before.
  std::string written;
  for (auto wait = 500ms; written.empty() && wait <= 64s; wait *= 2) {
    const ChildEnd end =
        runChild({"/bin/sh", "-c", "sleep 600 & echo $! > \"$0\"; wait", pidFile}, "", in(wait));
    EXPECT_EQ(end.how, ChildEnd::How::TimedOut);
    written = readWholeFile(pidFile);
  }
  ASSERT_FALSE(written.empty()) << "the shell never started its child";
  const pid_t grandchild = static_cast<pid_t>(std::stol(written));
  ASSERT_GT(grandchild, 0);
  EXPECT_FALSE(stillRunning(grandchild));
}

TEST_F(ChildTest, AGrandchildHoldingTheOutputDoesNotHoldTheRun) {
  // The child ends at once; what it left behind keeps standard output,
  // error and input open for ten minutes, far longer than the child takes
  // on a loaded machine, and is ended by the test.
  const std::string pidFile = dir / "grandchild";
  const auto start = std::chrono::steady_clock::now();
  const ChildEnd end = runChild({"/bin/sh", "-c", "sleep 600 & echo $! > \"$0\"; exit 0", pidFile},
                                std::string(1 << 20, 'x'), in(200s));
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string written = readWholeFile(pidFile);
  if (!written.empty()) ::kill(static_cast<pid_t>(std::stol(written)), SIGKILL);
  EXPECT_EQ(end.how, ChildEnd::How::Exited);
  EXPECT_LT(took, 200s) << "waited for the grandchild";
}

TEST_F(ChildTest, TheChildStartsWithDefaultSignals) {
  // This process ignores SIGPIPE; a shell started with it ignored could
  // not be ended by it.
  const ChildEnd end = runChild({"/bin/sh", "-c", "kill -PIPE $$; exit 0"}, "", patiently());
  EXPECT_EQ(end.how, ChildEnd::How::Killed);
  EXPECT_EQ(end.code, SIGPIPE);
  EXPECT_EQ(describe(end, 1s), "was killed by signal " + std::to_string(SIGPIPE));
}

// A host may start the run with SIGCHLD ignored, which it inherits: the
// system then reaps children itself, and a wait would find no status.
TEST_F(ChildTest, GivesTheStatusWhenSigchldWasIgnored) {
  struct sigaction ignore {}, was {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &was), 0);
  const ChildEnd end = runChild({kHelper, "exit", "3"}, "", patiently());
  ::sigaction(SIGCHLD, &was, nullptr);
  EXPECT_EQ(describe(end, 1s), "exited with status 3");
}
#endif

}  // namespace
}  // namespace harvane::platform
