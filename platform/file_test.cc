#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/file.h"
#include "testsupport/program.h"

namespace harvane::platform {
namespace {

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
  } catch (const IoError& e) {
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
