#include "platform/replace.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/memory_file.h"
#include "testsupport/program.h"

namespace harvane::platform {
namespace {

// Every operation of a replace failed in turn: the output is the old file
// or the new one, whole, and a failure before the rename leaves no
// temporary file behind.
TEST(ReplaceFile, EachFailureLeavesTheOldFileOrTheNewOneWhole) {
  MemoryFileSystem probe;
  probe.put("out/bulletin", "old");
  const int before = probe.operations();
  replaceFile(probe, "out/bulletin", "the new one", "node1");
  const int steps = probe.operations() - before;
  ASSERT_GE(steps, 5) << "open, lock, truncate, write, sync, rename, directory sync";
  EXPECT_EQ(probe.contents("out/bulletin"), "the new one");
  EXPECT_FALSE(probe.exists("out/bulletin.node1.tmp"));

  for (int n = 1; n <= steps; ++n) {
    MemoryFileSystem fs;
    fs.put("out/bulletin", "old");
    fs.failOperation(n);
    SCOPED_TRACE("operation " + std::to_string(n));
    EXPECT_THROW(replaceFile(fs, "out/bulletin", "the new one", "node1"), IoError);
    ASSERT_TRUE(fs.failed());
    const std::string now = fs.contents("out/bulletin");
    if (fs.failedOperation() == "sync" && now == "the new one") {
      EXPECT_EQ(fs.failedPath(), "out/bulletin") << "only the directory's sync comes after the rename";
    } else {
      EXPECT_EQ(now, "old") << "failed at " << fs.failedOperation() << " of " << fs.failedPath();
    }
    EXPECT_FALSE(fs.exists("out/bulletin.node1.tmp")) << "left by " << fs.failedOperation();
  }
}

TEST(ReplaceFile, WritesOverATemporaryFileThatACrashLeft) {
  MemoryFileSystem fs;
  fs.put("page.html", "old page");
  fs.put("page.html.node2.tmp", "a much longer page cut short by a cra");
  replaceFile(fs, "page.html", "new page", "node2");
  EXPECT_EQ(fs.contents("page.html"), "new page");
  EXPECT_FALSE(fs.exists("page.html.node2.tmp"));
  replaceFile(fs, "fresh.html", "", "node2");
  EXPECT_TRUE(fs.exists("fresh.html")) << "an output that did not exist, and empty";
}

// On the real file system a reader that opened the old file goes on reading
// it whole while the new one takes its name.
TEST(ReplaceFile, AReaderOfTheOldFileKeepsItWhole) {
  testing::TempDir dir;
  dir.write("bulletin", "old text");
  FileSystem& fs = systemFileSystem();
  auto reader = fs.openShared(dir / "bulletin");
  char first[4];
  ASSERT_EQ(reader->read(first, 4), 4u);
#ifdef _WIN32
  // Windows renames nothing over a file that is open without sharing
  // deletion, so the reader is done before the replace.
  reader.reset();
#endif
  replaceFile(fs, dir / "bulletin", "new text, longer", "stats");
  EXPECT_EQ(testing::readWholeFile(dir / "bulletin"), "new text, longer");
  EXPECT_FALSE(std::filesystem::exists(dir / "bulletin.stats.tmp"));
#ifndef _WIN32
  char rest[16];
  EXPECT_EQ(std::string(rest, reader->read(rest, sizeof rest)), "text");
#endif
  EXPECT_THROW(replaceFile(fs, dir / "missing-dir/bulletin", "x", "stats"), IoError);
}

}  // namespace
}  // namespace harvane::platform
