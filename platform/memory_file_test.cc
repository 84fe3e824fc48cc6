/*
 * Checks that the in-memory file system reads, seeks, locks and fails as its users expect, and
 * runs readAtMost on top of it. Tests set files up with put(), which is not counted, and then work
 * through handles. Locks last as long as their handle, so scopes and reset() decide when the next
 * open may succeed.
 */
#include <gtest/gtest.h>

#include "platform/memory_file.h"

namespace harvane::platform {
namespace {

TEST(MemoryFileSystem, BehavesLikeAFileSystem) {
  MemoryFileSystem fs;
  fs.put("log", "0123456789");
  auto file = fs.openShared("log");
  EXPECT_EQ(file->seek(-3, Whence::End), 7u);
  char buf[5] = {};
  EXPECT_EQ(file->read(buf, 5), 3u);
  // The read has moved the position to 10, so -11 would land at -1.
  EXPECT_THROW(file->seek(-11, Whence::Current), IoError);
  EXPECT_THROW(file->write("x", 1), IoError);
  EXPECT_THROW(fs.openShared("missing"), IoError);

  {
    auto stats = fs.openExclusive("stats", std::chrono::milliseconds(0));
    stats->seek(2, Whence::Start);
    stats->write("ab", 2);
    EXPECT_THROW(fs.openExclusive("stats", std::chrono::milliseconds(0)), IoError);
  }
  // Seeking to 2 in the new file and writing there leaves two zero bytes in front.
  EXPECT_EQ(fs.contents("stats"), std::string("\0\0ab", 4));
  EXPECT_NO_THROW(fs.openExclusive("stats", std::chrono::milliseconds(0)));
  EXPECT_EQ(fs.sizeOf("log"), 10u);
  EXPECT_EQ(fs.sizeOf("none"), std::nullopt);
}

// The fake names who keeps a lock out as the real one does: a writer is
// another run, a reader another program.
// A whole file is read, however many steps that takes, and one byte past
// the most tells a file too large; reading goes on from where the file
// stands.
TEST(ReadAtMost, ReadsToTheEndOrOneBytePastTheMost) {
  constexpr std::size_t kMost = 40000;
  for (const std::size_t size : {0u, 100u, 16384u, 16385u, 32768u, 39999u, 40000u, 40001u, 100000u}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    // The pattern repeats every 23 bytes, so a block lost or read twice at a power of two shows
    // up.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    MemoryFileSystem fs;
    fs.put("f", bytes);
    auto file = fs.openShared("f");
    // For 40001 and 100000 bytes this expects 40001, one more than the most.
    EXPECT_EQ(readAtMost(*file, kMost), bytes.substr(0, kMost + 1));
  }
  MemoryFileSystem fs;
  fs.put("f", "0123456789");
  auto file = fs.openShared("f");
  file->seek(4, Whence::Start);
  // From 4, a most of 3 reads four bytes and leaves the position at 8, where two remain.
  EXPECT_EQ(readAtMost(*file, 3), "4567");
  EXPECT_EQ(readAtMost(*file, 3), "89");
}

TEST(MemoryFileSystem, LockRefusalsNameTheHolder) {
  // Reader against reader is left out, as shared locks do not refuse each other.
  struct Case {
    bool holderWrites;
    bool waiterWrites;
    const char* reason;
  } cases[] = {
      {true, true, "still in use by another run"},
      {true, false, "still in use by another run"},
      {false, true, "still in use by another program"},
  };
  for (const auto& c : cases) {
    MemoryFileSystem fs;
    fs.put("stats", "data");
    auto open = [&fs](bool writes) {
      return writes ? fs.openExclusive("stats", std::chrono::milliseconds(0))
                    : fs.openSharedLocked("stats", std::chrono::milliseconds(0));
    };
    auto holder = open(c.holderWrites);
    try {
      open(c.waiterWrites);
      ADD_FAILURE() << "both had the lock: " << c.reason;
    } catch (const LockBusy& e) {
      EXPECT_EQ(e.op(), "lock");
      EXPECT_EQ(e.reason(), c.reason);
    }
    // The same open must now succeed, which shows that the refused attempt left no lock behind.
    holder.reset();
    EXPECT_NO_THROW(open(c.waiterWrites)) << "released";
  }
}

TEST(MemoryFileSystem, FailsExactlyTheChosenOperation) {
  MemoryFileSystem fs;
  fs.put("log", "abc");
  auto file = fs.openShared("log");
  // Counted from here, not from the open above: the first read passes, the second fails, the third
  // passes again.
  fs.failOperation(2);
  char c;
  EXPECT_NO_THROW(file->read(&c, 1));
  EXPECT_FALSE(fs.failed());
  EXPECT_THROW(file->read(&c, 1), IoError);
  EXPECT_TRUE(fs.failed());
  EXPECT_NO_THROW(file->read(&c, 1));
  fs.failOperation(1);
  EXPECT_EQ(fs.sizeOf("log"), std::nullopt) << "a failed size query is just an unknown size";
}

}  // namespace
}  // namespace harvane::platform
