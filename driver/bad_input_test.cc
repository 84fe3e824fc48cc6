// The real program against a bad environment and bad files: each gives its
// message and exit status, and nothing on disk changes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "testsupport/banner.h"
#include "testsupport/board.h"
#include "testsupport/fixtures.h"
#include "testsupport/program.h"

namespace harvane {
namespace {

namespace fs = std::filesystem;
using testing::kSeparator;
using testing::records;
using testing::runProgram;
using testing::TempDir;

void permit(const std::string& path, fs::perms perms) { fs::permissions(path, perms); }

const char* const kDenied = "Permission denied";

// Every entry under `root` with its kind, permissions and contents (only a
// regular file's are read: a FIFO would wait for a writer).
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string what = std::to_string(static_cast<int>(entry.symlink_status().permissions()));
    if (entry.is_symlink()) {
      what += " -> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      what += " dir";
    } else if (entry.is_regular_file()) {
      what += " " + testing::readWholeFile(entry.path().string());
    } else {
      what += " special";
    }
    out[entry.path().string()] = what;
  }
  return out;
}

// What the run prints of the session in LOG1 before it records it.
const std::string kTrace = "Line: " + testing::padded("12-22-26 (10:00) (1) ANNA LEE (9600) at: OSLO") +
                           "Len: 8\nLen: 4\nLine: " + testing::padded("12-22-26 (11:00) Off Normally") +
                           "Line: " + testing::padded("12-22-26 (11:00) Off Normally");

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    permit(dir.path(), fs::perms::all);
    dir.write(testing::kBoardFile, testing::boardFile("LOG", "\n"));
    dir.write("LOG1", records({kSeparator, "12-22-26 (10:00) (1) ANNA LEE (9600) at: OSLO",
                               "12-22-26 (11:00) Off Normally", kSeparator}));
  }

  // Runs as an ordinary user, so that permissions hold even for root.
  void expectRefused(const std::vector<std::string>& env, int status, const std::string& message) {
    auto before = snapshot(dir.path());
    testing::RunOptions options;
    options.unprivileged = true;
    auto result = runProgram(HARVANE_BINARY, dir.path(), env, options);
    EXPECT_EQ(result.status, status) << result.err;
    EXPECT_EQ(testing::afterBanner(result.out), message);
    EXPECT_EQ(snapshot(dir.path()), before) << "something changed on disk";
  }

  TempDir dir;
};

TEST_F(BadInput, NodeNumbers) {
  struct Case {
    std::string pcbnode;
    std::string log;
  } cases[] = {
      {"99999999999999999999", "LOG-1"},  // the low 16 bits of 10^20 - 1
      {"100000000000000000000", "LOG0"},
      {"-5", "LOG-5"},
      {"-32769", "LOG32767"},
      {"node1", "LOG0"},
      {"", "LOG0"},
      {" \t7", "LOG7"},
  };
  for (const auto& c : cases) {
    expectRefused({"PCBDAT=" + testing::kBoardFile, "PCBNODE=" + c.pcbnode}, 1, "Can't open callerlog: " + c.log + "\n");
  }
  // 65537 wraps to node 1, whose log exists: a normal run.
  auto result = runProgram(HARVANE_BINARY, dir.path(), {"PCBDAT=" + testing::kBoardFile, "PCBNODE=65537"});
  EXPECT_EQ(result.status, 0) << result.out;
}

TEST_F(BadInput, BoardConfigurationFiles) {
  dir.makeDirectory("boarddir");
  dir.write("long", testing::boardFile(std::string(10000, 'L'), "\n"));
  expectRefused({"PCBDAT=boarddir", "PCBNODE=1"}, 1, "Can't open boarddir\n");
#ifndef _WIN32  // no read permission to take away there
  dir.write("secret", testing::boardFile("LOG", "\n"));
  permit(dir / "secret", fs::perms::none);
  expectRefused({"PCBDAT=secret", "PCBNODE=1"}, 1, "Can't open secret\n");
#endif
  // A 30th line of 10,000 characters: its first 255 are the 30th read.
  expectRefused({"PCBDAT=long", "PCBNODE=1"}, 1, "Can't open callerlog: " + std::string(255, 'L') + "1\n");
}

TEST_F(BadInput, CallerLogThatIsADirectory) {
  dir.makeDirectory("LOG2");
  expectRefused({"PCBDAT=" + testing::kBoardFile, "PCBNODE=2"}, 1, "Can't open callerlog: LOG2\n");
}

TEST_F(BadInput, StatisticsFileThatCannotBeWritten) {
  const std::string& trace = kTrace;
  dir.makeDirectory("callerlog.dat");
#ifdef _WIN32
  // The reason is the system's own text.
  auto result = runProgram(HARVANE_BINARY, dir.path(), {"PCBDAT=" + testing::kBoardFile, "PCBNODE=1"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(testing::afterBanner(result.out).rfind(trace + "callerlog.dat: open failed: ", 0), 0u) << result.out;
  EXPECT_TRUE(fs::is_directory(dir / "callerlog.dat"));
#else
  expectRefused({"PCBDAT=" + testing::kBoardFile, "PCBNODE=1"}, 1, trace + "callerlog.dat: open failed: Is a directory\n");
  fs::remove(dir / "callerlog.dat");

  dir.write("callerlog.dat", std::string(132496, 'x'));
  permit(dir / "callerlog.dat", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  expectRefused({"PCBDAT=" + testing::kBoardFile, "PCBNODE=1"}, 1, trace + "callerlog.dat: open failed: " + kDenied + "\n");
  fs::remove(dir / "callerlog.dat");

  // A directory the file cannot be created in.
  permit(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec);
  expectRefused({"PCBDAT=" + testing::kBoardFile, "PCBNODE=1"}, 1, trace + "callerlog.dat: open failed: " + kDenied + "\n");
  permit(dir.path(), fs::perms::all);
#endif
}

// A FIFO would make an open wait for a writer for ever, a device read as
// empty or endless: each of the three files is refused at once, reached
// directly or through a symbolic link.
TEST_F(BadInput, FilesThatAreNotRegularFiles) {
#ifdef _WIN32
  expectRefused({"PCBDAT=NUL", "PCBNODE=1"}, 1, "Can't open NUL\n");
#else
  auto fifo = [this](const std::string& name) {
    ASSERT_EQ(::mkfifo((dir / name).c_str(), 0666), 0) << name;
    permit(dir / name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  };
  fifo("fifo");
  fifo("LOG2");
  fs::create_symlink("fifo", dir / "LOG3");
  fs::create_symlink("/dev/null", dir / "LOG4");
  const std::string board = "PCBDAT=" + testing::kBoardFile;
  struct Case {
    std::vector<std::string> env;
    std::string message;
  } cases[] = {
      {{"PCBDAT=fifo", "PCBNODE=1"}, "Can't open fifo\n"},
      {{"PCBDAT=/dev/null", "PCBNODE=1"}, "Can't open /dev/null\n"},
      {{board, "PCBNODE=2"}, "Can't open callerlog: LOG2\n"},
      {{board, "PCBNODE=3"}, "Can't open callerlog: LOG3\n"},
      {{board, "PCBNODE=4"}, "Can't open callerlog: LOG4\n"},
  };
  for (const auto& c : cases) expectRefused(c.env, 1, c.message);

  const std::string refused = kTrace + "callerlog.dat: open failed: not a regular file\n";
  fifo("callerlog.dat");
  expectRefused({board, "PCBNODE=1"}, 1, refused);
  fs::remove(dir / "callerlog.dat");
  fs::create_symlink("fifo", dir / "callerlog.dat");
  expectRefused({board, "PCBNODE=1"}, 1, refused);
#endif
}

}  // namespace
}  // namespace harvane
