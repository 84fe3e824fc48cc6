#include "platform/replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/crash_disk.h"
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
  ASSERT_GE(steps, 7) << "size, open, then open, write, sync, rename, directory sync";
  EXPECT_EQ(probe.contents("out/bulletin"), "the new one");
  EXPECT_FALSE(probe.exists("out/bulletin.node1.tmp"));

  for (int n = 1; n <= steps; ++n) {
    MemoryFileSystem fs;
    fs.put("out/bulletin", "old");
    fs.failOperation(n);
    SCOPED_TRACE("operation " + std::to_string(n));
    if (n <= 2) {
      // The look at what is there now: its failure keeps nothing from being replaced.
      replaceFile(fs, "out/bulletin", "the new one", "node1");
      ASSERT_TRUE(fs.failed());
      EXPECT_EQ(fs.failedPath(), "out/bulletin");
      EXPECT_EQ(fs.contents("out/bulletin"), "the new one");
      continue;
    }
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

// Several outputs at once, as the bulletins of a run: each replaced on its
// own, a file that holds its bytes already left alone, each directory synced
// once, and one that fails keeps none of the others from being made.
TEST(ReplaceFiles, EachOnItsOwnWithOneSyncOfEachDirectory) {
  MemoryFileSystem fs;
  fs.putDirectory("web");
  fs.putDirectory("screens");
  fs.put("screens/best.ans", "unchanged");
  fs.put("screens/last.ans", "old");
  // A stray directory where one output's temporary file goes.
  fs.putDirectory("screens/today.ans.node4.tmp");
  const std::vector<Replacement> outputs = {
      {"screens/last.ans", "new last callers"},
      {"screens/today.ans", "today"},
      {"screens/best.ans", "unchanged"},
      {"web/index.html", "<!doctype html>"},
      {"screens/top.ans", "top callers"},
  };
  fs.startRecording();
  const auto failures = replaceFiles(fs, outputs, "node4");
  ASSERT_EQ(failures.size(), outputs.size());
  for (std::size_t i : {0u, 2u, 3u, 4u}) {
    EXPECT_FALSE(failures[i].has_value()) << outputs[i].path << ": " << failures[i]->what();
    EXPECT_EQ(fs.contents(outputs[i].path), outputs[i].bytes);
    EXPECT_FALSE(fs.exists(outputs[i].path + ".node4.tmp"));
  }
  ASSERT_TRUE(failures[1].has_value());
  EXPECT_EQ(failures[1]->path(), "screens/today.ans.node4.tmp");
  EXPECT_FALSE(fs.exists("screens/today.ans"));
  std::map<std::string, int> directorySyncs;
  int creates = 0;
  for (const DiskOp& op : fs.recording().ops) {
    if (op.kind == DiskOp::Kind::SyncDirectory) ++directorySyncs[op.path];
    if (op.kind == DiskOp::Kind::Create) ++creates;
  }
  EXPECT_EQ(directorySyncs, (std::map<std::string, int>{{"screens", 1}, {"web", 1}}));
  EXPECT_EQ(creates, 3) << "no temporary file for the output that holds its bytes already";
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
  // A directory that is not there is named, not the temporary file in it.
  for (const auto& failure : {[&] {
                                try {
                                  replaceFile(fs, dir / "missing-dir/bulletin", "x", "stats");
                                } catch (const IoError& e) {
                                  return std::optional<IoError>(e);
                                }
                                return std::optional<IoError>();
                              }(),
                              replaceFiles(fs, {{dir / "missing-dir/bulletin", "x"}}, "stats")[0]}) {
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->path(), dir / "missing-dir");
    EXPECT_EQ(failure->reason(), kNoDirectory);
  }
}

#ifndef _WIN32
// A FIFO (or a device, /dev/null for root) where an output should be is
// left in its place: a rename over it would make it a file.
TEST(ReplaceFile, AFifoInPlaceOfTheOutputIsLeftAlone) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "page.html").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((dir / "page.html").c_str(), (dir / "to-fifo").c_str()), 0);
  FileSystem& fs = systemFileSystem();
  for (const char* name : {"page.html", "to-fifo"}) {
    SCOPED_TRACE(name);
    const std::string path = dir / name;
    try {
      replaceFile(fs, path, "<!DOCTYPE html>", "node1");
      ADD_FAILURE() << "replaced";
    } catch (const NotRegularFile& e) {
      EXPECT_EQ(e.op(), "replace");
      EXPECT_EQ(e.reason(), kNotRegularFile);
    }
    EXPECT_EQ(replaceFiles(fs, {{path, "x"}}, "node1")[0].value().op(), "replace");
    EXPECT_FALSE(std::filesystem::exists(path + ".node1.tmp"));
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "page.html"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "to-fifo"));
}

// Whoever may write an output's directory can put a link at its temporary
// name, to callerlog.dat for one: the link is replaced, never written through.
TEST(ReplaceFile, ALinkAtTheTemporaryNameIsNotWrittenThrough) {
  testing::TempDir dir;
  dir.write("callerlog.dat", "the statistics");
  dir.makeDirectory("shared");
  FileSystem& fs = systemFileSystem();
  const std::string output = dir / "shared/harvane.prom";
  const std::function<void()> replaces[] = {
      [&] { replaceFile(fs, output, "metrics", "node1"); },
      [&] { EXPECT_FALSE(replaceFiles(fs, {{output, "bulletin"}}, "node1")[0].has_value()); },
  };
  for (const auto& replace : replaces) {
    std::filesystem::remove(output + ".node1.tmp");
    ASSERT_EQ(::symlink((dir / "callerlog.dat").c_str(), (output + ".node1.tmp").c_str()), 0);
    replace();
    EXPECT_EQ(testing::readWholeFile(dir / "callerlog.dat"), "the statistics");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(output)));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(output + ".node1.tmp")));
  }
  EXPECT_EQ(testing::readWholeFile(output), "bulletin");
}

#endif

// What a stopped replace leaves at its temporary name is a regular file of
// one name; anything else there is somebody's and stays, and so does what
// it leads to.
TEST(RemoveLeftover, OnlyARegularFileOfOneNameIsRemoved) {
  testing::TempDir dir;
  dir.write("callerlog.dat", "the statistics");
  FileSystem& fs = systemFileSystem();
  const std::string output = dir / "page.html";
  const std::string temporary = output + ".node1.tmp";
  struct Case {
    const char* what;
    std::function<void()> make;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"a file a killed run left", [&] { dir.write("page.html.node1.tmp", "<html>half"); }, true},
      {"a directory", [&] { dir.makeDirectory("page.html.node1.tmp"); }, false},
      {"a second name of callerlog.dat", [&] { std::filesystem::create_hard_link(dir / "callerlog.dat", temporary); },
       false},
#ifndef _WIN32
      {"a symbolic link", [&] { ASSERT_EQ(::symlink((dir / "callerlog.dat").c_str(), temporary.c_str()), 0); }, false},
      {"a dangling symbolic link", [&] { ASSERT_EQ(::symlink((dir / "gone").c_str(), temporary.c_str()), 0); }, false},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0); }, false},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    removeLeftover(fs, output, "node1");
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(temporary)), !c.removed);
    EXPECT_EQ(testing::readWholeFile(dir / "callerlog.dat"), "the statistics");
    std::filesystem::remove(temporary);
  }
  EXPECT_NO_THROW(removeLeftover(fs, output, "node1")) << "nothing there";
  EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace harvane::platform
