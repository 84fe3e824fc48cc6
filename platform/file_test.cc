#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/file.h"
#include "testsupport/program.h"

namespace harvane::platform {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The wait of an open that a test lets in by letting go of the lock: longer
// than someoneWaitsFor looks, so that no waiter gives up on a loaded
// machine before the holder lets go.
constexpr std::chrono::seconds kLongWait(120);

// Waits until some open of `path` is blocked in the kernel waiting for its
// lock, as /proc/locks shows; false when none is after a minute, far longer
// than a thread takes to get there on a loaded machine.
// Elsewhere there is nothing to look at, and a pause has to do.
bool someoneWaitsFor(const std::string& path) {
#ifdef _WIN32
  (void)path;
  std::this_thread::sleep_for(milliseconds(200));
  return true;
#else
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  for (auto until = Clock::now() + std::chrono::seconds(60); Clock::now() < until;) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      if (line.find(" -> ") != std::string::npos && line.find(inode) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(milliseconds(1));
  }
  return false;
#endif
}

// The file layer of this system, whichever it is: POSIX or Win32.
class FileLayerTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return temp / name; }
  void write(const std::string& name, const std::string& data) const { temp.write(name, data); }

  FileSystem& fs = systemFileSystem();
  harvane::testing::TempDir temp;
  const std::string& dir_ = temp.path();
};

TEST_F(FileLayerTest, SharedOpenReadsAndSeeksFromEveryOrigin) {
  write("log", "0123456789");
  auto file = fs.openShared(path("log"));
  EXPECT_EQ(file->seek(0, Whence::End), 10u);
  EXPECT_EQ(file->seek(-4, Whence::Current), 6u);
  char buf[8] = {};
  EXPECT_EQ(file->read(buf, 8), 4u) << "a read at the end returns what there is";
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(file->read(buf, 8), 0u);
  EXPECT_EQ(file->seek(2, Whence::Start), 2u);
  EXPECT_EQ(file->read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "234");
}

TEST_F(FileLayerTest, MoveInFrontOfTheStartFails) {
  write("log", "0123456789");
  auto file = fs.openShared(path("log"));
  file->seek(3, Whence::Start);
  EXPECT_THROW(file->seek(-4, Whence::Current), IoError);
  EXPECT_THROW(file->seek(-11, Whence::End), IoError);
  EXPECT_EQ(file->seek(-10, Whence::End), 0u);
}

TEST_F(FileLayerTest, SharedOpenRefusesMissingFilesAndDirectories) {
  try {
    fs.openShared(path("missing"));
    FAIL() << "opened a missing file";
  } catch (const IoError& e) {
    EXPECT_EQ(e.op(), "open");
    EXPECT_EQ(e.path(), path("missing"));
    EXPECT_FALSE(e.reason().empty());
  }
  EXPECT_THROW(fs.openShared(dir_), IoError);
}

TEST_F(FileLayerTest, SharedOpenCannotWrite) {
  write("log", "abc");
  auto file = fs.openShared(path("log"));
  EXPECT_THROW(file->write("x", 1), IoError);
}

TEST_F(FileLayerTest, ExclusiveOpenCreatesWritesAndSyncs) {
  {
    auto file = fs.openExclusive(path("stats"), std::chrono::milliseconds(100));
    EXPECT_EQ(file->seek(0, Whence::End), 0u);
    file->write("hello", 5);
    file->seek(10, Whence::Start);
    file->write("!", 1);
    file->sync();
  }
  fs.syncDirectoryOf(path("stats"));
  std::ifstream in(path("stats"), std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(data, std::string("hello\0\0\0\0\0!", 11));
}

TEST_F(FileLayerTest, ExclusiveOpenWaitsForTheHolderAndGivesUp) {
  auto holder = fs.openExclusive(path("stats"), std::chrono::milliseconds(100));
  auto start = std::chrono::steady_clock::now();
  try {
    fs.openExclusive(path("stats"), std::chrono::milliseconds(200));
    FAIL() << "two exclusive holders";
  } catch (const LockBusy& e) {
    EXPECT_EQ(e.op(), "lock");
    EXPECT_EQ(e.reason(), "still in use by another run after 200 ms");
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  holder.reset();
  EXPECT_NO_THROW(fs.openExclusive(path("stats"), std::chrono::milliseconds(100)));
}

TEST_F(FileLayerTest, SharedLocksKeepExclusiveHoldersOutAndNotEachOther) {
  write("stats", "data");
  constexpr std::chrono::milliseconds kShort(50);
  {
    auto reader = fs.openSharedLocked(path("stats"), kShort);
    auto second = fs.openSharedLocked(path("stats"), kShort);
    EXPECT_THROW(fs.openExclusive(path("stats"), kShort), IoError);
    char buf[4];
    EXPECT_EQ(reader->read(buf, 4), 4u);
    EXPECT_THROW(reader->write("x", 1), IoError) << "read-only";
  }
  auto writer = fs.openExclusive(path("stats"), kShort);
  EXPECT_THROW(fs.openSharedLocked(path("stats"), kShort), IoError);
  writer.reset();
  EXPECT_NO_THROW(fs.openSharedLocked(path("stats"), kShort));
  EXPECT_THROW(fs.openSharedLocked(path("missing"), kShort), IoError);
}

// Writers and readers of one file, each kept out by the other kind or (for
// writers) its own: let in as soon as the holder lets go, and told after the
// wait who kept them out.
TEST_F(FileLayerTest, LockWaitersAreLetInOnReleaseAndOtherwiseToldWhoHoldsIt) {
  struct Case {
    bool holderWrites;
    bool waiterWrites;
    const char* reason;
  } cases[] = {
      {true, true, "still in use by another run after 200 ms"},
      {true, false, "still in use by another run after 200 ms"},
      {false, true, "still in use by another program after 200 ms"},
  };
  write("stats", "data");
  auto open = [this](bool writes, milliseconds wait) {
    return writes ? fs.openExclusive(path("stats"), wait) : fs.openSharedLocked(path("stats"), wait);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason + std::string(c.waiterWrites ? ", writer waits" : ", reader waits"));
    auto holder = open(c.holderWrites, milliseconds(0));
    auto start = Clock::now();
    try {
      open(c.waiterWrites, milliseconds(200));
      ADD_FAILURE() << "both had the lock";
    } catch (const LockBusy& e) {
      EXPECT_EQ(e.op(), "lock");
      EXPECT_EQ(e.reason(), c.reason);
    }
    EXPECT_GE(Clock::now() - start, milliseconds(200)) << "gave up before the wait was over";

    // A waiter with a long wait is let in when the holder lets go.
    auto waiter = std::async(std::launch::async, [&] {
      auto file = open(c.waiterWrites, kLongWait);
      return std::make_pair(std::move(file), Clock::now());
    });
    EXPECT_TRUE(someoneWaitsFor(path("stats")));
    auto released = Clock::now();
    holder.reset();
    auto [file, served] = waiter.get();
    EXPECT_LT(served - released, kLongWait) << "served only when its wait ran out";
    EXPECT_THROW(open(true, milliseconds(0)), IoError) << "the waiter holds the lock";
  }
}

#ifndef _WIN32
// While a run waits for the lock, the sysop removes callerlog.dat or moves
// another file in its place: the run ends up holding what the name names
// then, not the file it first opened.
TEST_F(FileLayerTest, ExclusiveWaiterHoldsTheFileNamedWhenItGetsTheLock) {
  for (bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replaced" : "removed");
    write("stats", "old file");
    write("new", "new file");
    auto holder = fs.openExclusive(path("stats"), milliseconds(0));
    auto waiter = std::async(std::launch::async, [&] { return fs.openExclusive(path("stats"), kLongWait); });
    ASSERT_TRUE(someoneWaitsFor(path("stats")));
    if (replace) {
      std::filesystem::rename(path("new"), path("stats"));
    } else {
      std::filesystem::remove(path("stats"));
    }
    holder.reset();
    auto file = waiter.get();
    EXPECT_EQ(file->seek(0, Whence::End), replace ? 8u : 0u);
    file->seek(0, Whence::Start);
    file->write("NEW", 3);
    EXPECT_EQ(testing::readWholeFile(path("stats")), replace ? "NEW file" : "NEW");
    EXPECT_THROW(fs.openExclusive(path("stats"), milliseconds(0)), IoError) << "the new file is locked";
    file.reset();
    std::filesystem::remove(path("stats"));
  }
}

// A reader waiting for an update that the sysop replaces reads the new file;
// one removed is no longer there to read.
TEST_F(FileLayerTest, SharedWaiterFollowsTheNameToo) {
  write("stats", "old file");
  write("new", "new file");
  auto holder = fs.openExclusive(path("stats"), milliseconds(0));
  auto waiter = std::async(std::launch::async, [&] { return fs.openSharedLocked(path("stats"), kLongWait); });
  ASSERT_TRUE(someoneWaitsFor(path("stats")));
  std::filesystem::rename(path("new"), path("stats"));
  holder.reset();
  auto file = waiter.get();
  char buf[8];
  ASSERT_EQ(file->read(buf, 8), 8u);
  EXPECT_EQ(std::string(buf, 8), "new file");
  file.reset();

  holder = fs.openExclusive(path("stats"), milliseconds(0));
  auto gone = std::async(std::launch::async, [&] { return fs.openSharedLocked(path("stats"), kLongWait); });
  ASSERT_TRUE(someoneWaitsFor(path("stats")));
  std::filesystem::remove(path("stats"));
  holder.reset();
  try {
    gone.get();
    ADD_FAILURE() << "read a removed file";
  } catch (const IoError& e) {
    EXPECT_EQ(e.op(), "open");
    EXPECT_EQ(e.reason(), "No such file or directory");
  }
}
#endif

// Only regular files are opened, and none of the opens waits for a FIFO's
// writer; a symbolic link is followed to what it names.
TEST_F(FileLayerTest, OpensRefuseWhatIsNotARegularFile) {
  const std::function<std::unique_ptr<File>(const std::string&)> opens[] = {
      [this](const std::string& p) { return fs.openShared(p); },
      [this](const std::string& p) { return fs.openSharedLocked(p, milliseconds(100)); },
      [this](const std::string& p) { return fs.openExclusive(p, milliseconds(100)); },
  };
  struct Case {
    std::string path;
    const char* reason;
  };
#ifdef _WIN32
  std::vector<Case> cases = {{"NUL", "not a regular file"}};
#else
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(path("fifo"), path("to-fifo"));
  std::vector<Case> cases = {
      {path("fifo"), "not a regular file"},
      {path("to-fifo"), "not a regular file"},
      {"/dev/null", "not a regular file"},
      {dir_, "Is a directory"},
  };
#endif
  for (const auto& c : cases) {
    for (const auto& open : opens) {
      try {
        open(c.path);
        ADD_FAILURE() << "opened " << c.path;
      } catch (const IoError& e) {
        EXPECT_EQ(e.op(), "open") << c.path;
        EXPECT_EQ(e.reason(), c.reason) << c.path;
        EXPECT_EQ(dynamic_cast<const NotRegularFile*>(&e) != nullptr, e.reason() == kNotRegularFile) << c.path;
      }
    }
  }
#ifndef _WIN32
  write("real", "data");
  std::filesystem::create_symlink(path("real"), path("link"));
  for (const auto& open : opens) {
    auto file = open(path("link"));
    char buf[4];
    EXPECT_EQ(file->read(buf, 4), 4u) << "through the link";
    EXPECT_EQ(std::string(buf, 4), "data");
  }
#endif
}

TEST_F(FileLayerTest, ExclusiveOpenOfADirectoryFails) {
  EXPECT_THROW(fs.openExclusive(dir_, std::chrono::milliseconds(10)), IoError);
}

TEST_F(FileLayerTest, SizeOfFilesDirectoriesAndMissingPaths) {
  write("a", std::string(1000, 'x'));
  EXPECT_EQ(fs.sizeOf(path("a")), 1000u);
  EXPECT_TRUE(fs.sizeOf(dir_).has_value()) << "a directory has the size the file system reports";
  EXPECT_EQ(fs.sizeOf(path("none")), std::nullopt);
}

TEST(NativePath, MapsTheHostsPathsToThisSystem) {
#ifdef _WIN32
  EXPECT_EQ(nativePath("C:\\MAIL\\IN\\X.ZIP"), "C:\\MAIL\\IN\\X.ZIP");
#else
  struct Case {
    const char* logged;
    const char* native;
  } cases[] = {
      {"C:\\MAIL\\IN\\X.ZIP", "/MAIL/IN/X.ZIP"},
      {"c:MAIL\\X.ZIP", "MAIL/X.ZIP"},
      {"MAIL\\X.ZIP", "MAIL/X.ZIP"},
      {"1:X", "1:X"},  // only a letter makes a drive
      {"OUT/README", "OUT/README"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(nativePath(c.logged), c.native) << c.logged;
#endif
}

}  // namespace
}  // namespace harvane::platform
