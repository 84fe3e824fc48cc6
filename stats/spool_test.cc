#include "stats/spool.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/memory_file.h"
#include "testsupport/program.h"
#include "testsupport/records.h"

namespace harvane::stats {
namespace {

const std::string kSpool = "callerlog.dat.node7.spool";

SpooledSession entry(std::int64_t logStart, std::uint32_t stamp) {
  return {testing::sessionRecord({{"node", 7}, {"kind", 1}, {"logStart", logStart}, {"userName", "ANNA LEE"}}),
          stamp};
}

TEST(Spool, KeepsSessionsInOrderBesideTheStatisticsFile) {
  EXPECT_EQ(spoolPath("callerlog.dat", 7), kSpool);
  EXPECT_EQ(spoolPath("/srv/bbs/callerlog.dat", 12), "/srv/bbs/callerlog.dat.node12.spool");
  platform::MemoryFileSystem fs;
  EXPECT_TRUE(readSpool(fs, kSpool).empty()) << "no spool, no sessions";
  spoolSession(fs, kSpool, entry(64, 1797908854));
  spoolSession(fs, kSpool, entry(128, 0xffffffffu));
  EXPECT_EQ(fs.contents(kSpool).size(), 2 * kSpoolEntrySize);
  EXPECT_EQ(fs.contents(kSpool).substr(0, 4), std::string("\x76\xe9\x29\x6b", 4)) << "stamp, little-endian";
  EXPECT_EQ(readSpool(fs, kSpool), (std::vector<SpooledSession>{entry(64, 1797908854), entry(128, 0xffffffffu)}));
}

// A run killed while it appended leaves part of an entry: it is no session,
// and the next append writes over it.
TEST(Spool, EntryCutShortIsNoSession) {
  platform::MemoryFileSystem fs;
  spoolSession(fs, kSpool, entry(64, 100));
  fs.put(kSpool, fs.contents(kSpool) + std::string(50, 'x'));
  EXPECT_EQ(readSpool(fs, kSpool), std::vector<SpooledSession>{entry(64, 100)});
  EXPECT_EQ(loadSpool(fs, kSpool, 0).passedOver,
            kSpool + ": its last 50 bytes, an entry cut short, are passed over");
  spoolSession(fs, kSpool, entry(128, 200));
  EXPECT_EQ(fs.contents(kSpool).size(), 2 * kSpoolEntrySize);
  EXPECT_EQ(readSpool(fs, kSpool), (std::vector<SpooledSession>{entry(64, 100), entry(128, 200)}));
}

// What a power cut may leave of an append that was not synced: an entry of
// the right length that is not the one written. None of them is a session,
// and the entries around them still are.
TEST(Spool, EntryThatIsNotWhatWasWrittenIsNoSession) {
  platform::MemoryFileSystem fs;
  spoolSession(fs, kSpool, entry(64, 100));
  spoolSession(fs, kSpool, entry(128, 200));
  spoolSession(fs, kSpool, entry(192, 300));
  const std::string whole = fs.contents(kSpool);
  struct Case {
    const char* what;
    std::size_t at;
    std::string bytes;
  } cases[] = {
      {"front zeros, as a write torn at a sector boundary leaves", kSpoolEntrySize, std::string(92, '\0')},
      {"all zeros, a length that landed without its bytes", kSpoolEntrySize, std::string(kSpoolEntrySize, '\0')},
      {"one byte of the session changed", kSpoolEntrySize + kSpoolSessionAt + 40, "X"},
      {"the check itself torn", kSpoolEntrySize + kSpoolCheckAt, std::string(2, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = whole;
    damaged.replace(c.at, c.bytes.size(), c.bytes);
    fs.put(kSpool, damaged);
    EXPECT_EQ(readSpool(fs, kSpool), (std::vector<SpooledSession>{entry(64, 100), entry(192, 300)}));
    EXPECT_EQ(loadSpool(fs, kSpool, 0).passedOver,
              kSpool + ": entry 2 of 3 fails its check (torn by a power cut, or damaged) and is passed over");
  }
}

// Whatever operation fails while the run that holds callerlog.dat reads the
// spool, the spool's bytes are kept whole, under its name or set aside
// under one of their own, and the failure is named; a spool set aside is
// no longer in the way of the node's next spooled session.
TEST(Spool, SpoolThatCannotBeReadIsSetAsideAndNamed) {
  platform::MemoryFileSystem clean;
  spoolSession(clean, kSpool, entry(64, 100));
  spoolSession(clean, kSpool, entry(128, 200));
  const std::string bytes = clean.contents(kSpool);
  const std::string aside = kSpool + ".aside-500";
  int setAside = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    platform::MemoryFileSystem fs;
    fs.put(kSpool, bytes);
    fs.failOperation(n);
    const SpoolContents read = loadSpool(fs, kSpool, 500);
    if (!fs.failed()) {
      EXPECT_EQ(read.sessions, (std::vector<SpooledSession>{entry(64, 100), entry(128, 200)}));
      EXPECT_FALSE(read.problem);
      break;
    }
    EXPECT_EQ(fs.contents(fs.exists(kSpool) ? kSpool : aside), bytes);
    if (fs.failedOperation() == "size") {
      // Not seen: it waits for a later run, untouched.
      EXPECT_FALSE(read.present);
      EXPECT_FALSE(read.problem);
      continue;
    }
    EXPECT_TRUE(read.sessions.empty());
    EXPECT_FALSE(read.present) << "a spool not read is not removed";
    ASSERT_TRUE(read.problem);
    EXPECT_EQ(read.problem->rfind(kSpool + ": " + fs.failedOperation() + " failed: Input/output error; ", 0), 0u)
        << *read.problem;
    if (!fs.exists(kSpool)) {
      ++setAside;
      EXPECT_NE(read.problem->find("set aside as " + aside), std::string::npos) << *read.problem;
      EXPECT_FALSE(spoolSession(fs, kSpool, entry(192, 600))) << "the name is free for a new spool";
      EXPECT_EQ(readSpool(fs, kSpool), std::vector<SpooledSession>{entry(192, 600)});
    }
  }
  EXPECT_GT(setAside, 0);
}

// A spool that another run of the node is appending to at that moment
// (two runs of one node at once) is whole, only busy: it is neither read
// nor set aside, and waits for a later run.
TEST(Spool, SpoolHeldByAnotherRunOfTheNodeWaitsForALaterRun) {
  platform::MemoryFileSystem fs;
  spoolSession(fs, kSpool, entry(64, 100));
  const std::string bytes = fs.contents(kSpool);
  fs.holdLock(kSpool, true);
  const SpoolContents read = loadSpool(fs, kSpool, 500);
  EXPECT_FALSE(read.present);
  EXPECT_TRUE(read.sessions.empty());
  EXPECT_EQ(read.problem, kSpool + ": lock failed: still in use by another run; its sessions wait for a later run");
  EXPECT_EQ(fs.contents(kSpool), bytes);
  fs.holdLock(kSpool, false);
  EXPECT_EQ(loadSpool(fs, kSpool, 600).sessions, std::vector<SpooledSession>{entry(64, 100)});
}

#ifndef _WIN32
// A name planted at the spool's place, by mistake or on purpose: a
// directory, a symbolic link to a file of the board, one that leads
// nowhere, a second name of such a file. Neither the run that spools nor
// the one that enters the spool writes through it; each sets it aside and
// says so, and the session goes to a new spool of its own.
TEST(Spool, NameThatIsNoFileOfItsOwnIsSetAsideNeverWrittenThrough) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    void (*plant)(const std::string& spool, const std::string& target);
    const char* reason;
  } cases[] = {
      {"a directory", [](const std::string& spool, const std::string&) { fs::create_directory(spool); },
       "Is a directory"},
      {"a symbolic link", [](const std::string& spool, const std::string& t) { fs::create_symlink(t, spool); },
       platform::kSymbolicLink},
      {"a symbolic link that leads nowhere",
       [](const std::string& spool, const std::string& t) { fs::create_symlink(t + ".none", spool); },
       platform::kSymbolicLink},
      {"a hard link", [](const std::string& spool, const std::string& t) { fs::create_hard_link(t, spool); },
       platform::kOtherNames},
  };
  platform::FileSystem& disk = platform::systemFileSystem();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool spooling : {true, false}) {
      SCOPED_TRACE(spooling ? "spooling" : "entering the spool");
      harvane::testing::TempDir temp;
      const std::string spool = temp / kSpool;
      const std::string target = temp / "CALLER1";
      const std::string kept(300, 'c');
      temp.write("CALLER1", kept);
      c.plant(spool, target);
      const std::string named = spool + ": open failed: " + c.reason + "; ";
      if (spooling) {
        const std::optional<std::string> told = spoolSession(disk, spool, entry(64, 500));
        ASSERT_TRUE(told);
        EXPECT_EQ(*told, named + "set aside as " + spool + ".aside-500");
        EXPECT_EQ(readSpool(disk, spool), std::vector<SpooledSession>{entry(64, 500)});
        EXPECT_EQ(fs::hard_link_count(spool), 1u);
      } else {
        const SpoolContents read = loadSpool(disk, spool, 500);
        if (std::string(c.what) == "a symbolic link that leads nowhere") {
          EXPECT_FALSE(read.present) << "nothing there to read";
          continue;
        }
        ASSERT_TRUE(read.problem);
        EXPECT_EQ(*read.problem, named + "its sessions are not entered, and it is set aside as " + spool +
                                     ".aside-500");
        EXPECT_FALSE(fs::exists(fs::symlink_status(spool)));
      }
      EXPECT_EQ(harvane::testing::readWholeFile(target), kept) << "the file behind the name";
      EXPECT_TRUE(fs::exists(fs::symlink_status(spool + ".aside-500")));
    }
  }
}
#endif

TEST(Spool, FailureOfTheAppendIsReported) {
  platform::MemoryFileSystem fs;
  fs.setCapacity(100);
  EXPECT_THROW(spoolSession(fs, kSpool, entry(64, 100)), platform::IoError);
}

}  // namespace
}  // namespace harvane::stats
