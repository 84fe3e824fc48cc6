#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/file.h"

namespace harvane::platform {
namespace {

class PosixFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/harvane-platform-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and is
    // copied to dir_ only afterwards.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& data) const {
    // The unnamed stream is closed at the end of the statement, so the data is in the file before
    // a test opens it.
    std::ofstream(path(name), std::ios::binary) << data;
  }

  FileSystem& fs = systemFileSystem();
  std::string dir_;
};

TEST_F(PosixFileTest, SharedOpenReadsAndSeeksFromEveryOrigin) {
  write("log", "0123456789");
  auto file = fs.openShared(path("log"));
  EXPECT_EQ(file->seek(0, Whence::End), 10u);
  // From the end at 10, four back is 6; only "6789" is left, so the read of 8 below stops at 4.
  EXPECT_EQ(file->seek(-4, Whence::Current), 6u);
  char buf[8] = {};
  EXPECT_EQ(file->read(buf, 8), 4u) << "a read at the end returns what there is";
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(file->read(buf, 8), 0u);
  EXPECT_EQ(file->seek(2, Whence::Start), 2u);
  EXPECT_EQ(file->read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "234");
}

TEST_F(PosixFileTest, MoveInFrontOfTheStartFails) {
  write("log", "0123456789");
  auto file = fs.openShared(path("log"));
  file->seek(3, Whence::Start);
  // 3 - 4 and 10 - 11 both give -1, which lseek refuses; 10 - 10 lands on 0 and is allowed.
  EXPECT_THROW(file->seek(-4, Whence::Current), IoError);
  EXPECT_THROW(file->seek(-11, Whence::End), IoError);
  EXPECT_EQ(file->seek(-10, Whence::End), 0u);
}

TEST_F(PosixFileTest, SharedOpenRefusesMissingFilesAndDirectories) {
  try {
    fs.openShared(path("missing"));
    FAIL() << "opened a missing file";
  } catch (const IoError& e) {
    EXPECT_EQ(e.op(), "open");
    EXPECT_EQ(e.path(), path("missing"));
    EXPECT_EQ(e.reason(), "No such file or directory");
  }
  // The system does open a directory for reading; the refusal comes from the fstat check after the
  // open.
  EXPECT_THROW(fs.openShared(dir_), IoError);
}

TEST_F(PosixFileTest, SharedOpenCannotWrite) {
  write("log", "abc");
  auto file = fs.openShared(path("log"));
  EXPECT_THROW(file->write("x", 1), IoError);
}

TEST_F(PosixFileTest, ExclusiveOpenCreatesWritesAndSyncs) {
  {
    auto file = fs.openExclusive(path("stats"), std::chrono::milliseconds(100));
    EXPECT_EQ(file->seek(0, Whence::End), 0u);
    file->write("hello", 5);
    // Moves past the end at 5, so bytes 5 to 9 become a gap that reads as zeros.
    file->seek(10, Whence::Start);
    file->write("!", 1);
    file->sync();
  }
  fs.syncDirectoryOf(path("stats"));
  std::ifstream in(path("stats"), std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), {});
  // The length is given because the literal would otherwise end at its first zero byte.
  EXPECT_EQ(data, std::string("hello\0\0\0\0\0!", 11));
}

TEST_F(PosixFileTest, ExclusiveOpenWaitsForTheHolderAndGivesUp) {
  auto holder = fs.openExclusive(path("stats"), std::chrono::milliseconds(100));
  auto start = std::chrono::steady_clock::now();
  try {
    fs.openExclusive(path("stats"), std::chrono::milliseconds(200));
    FAIL() << "two exclusive holders";
  } catch (const IoError& e) {
    EXPECT_EQ(e.op(), "lock");
    EXPECT_EQ(e.reason(), "still in use by another run after 200 ms");
  }
  // Only the lower bound is checked, as a busy machine may wake the waiter later.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  holder.reset();
  EXPECT_NO_THROW(fs.openExclusive(path("stats"), std::chrono::milliseconds(100)));
}

TEST_F(PosixFileTest, SharedLocksKeepExclusiveHoldersOutAndNotEachOther) {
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
  // A shared open does not create the file, so this fails at the open, before any wait for a lock.
  EXPECT_THROW(fs.openSharedLocked(path("missing"), kShort), IoError);
}

TEST_F(PosixFileTest, ExclusiveOpenOfADirectoryFails) {
  EXPECT_THROW(fs.openExclusive(dir_, std::chrono::milliseconds(10)), IoError);
}

TEST_F(PosixFileTest, SizeOfFilesDirectoriesAndMissingPaths) {
  write("a", std::string(1000, 'x'));
  EXPECT_EQ(fs.sizeOf(path("a")), 1000u);
  struct stat st {};
  ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
  // A directory's size depends on the file system, so it is compared with what stat reports.
  EXPECT_EQ(fs.sizeOf(dir_), static_cast<std::uint64_t>(st.st_size));
  EXPECT_EQ(fs.sizeOf(path("none")), std::nullopt);
}

}  // namespace
}  // namespace harvane::platform
