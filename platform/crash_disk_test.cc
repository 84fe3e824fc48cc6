/*
 * Runs small programs against an in-memory file system that records their changes, walks through
 * every state a power cut may leave, and compares the file contents found with those expected.
 * `checkCases` drives the tables: it seeds files, starts the recording, runs the program and
 * gathers outcomes twice, over all cuts and over those after the last operation. Both sets have to
 * match exactly, so a state too many fails a case just as a missing one does. The last test reads
 * the states directly, for their descriptions and their number.
 */
#include "platform/crash_disk.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

#include "platform/memory_file.h"
#include "platform/replace.h"

namespace harvane::platform {
namespace {

using Contents = std::optional<std::string>;  // nothing: no such file
using Outcomes = std::set<std::vector<Contents>>;

// Files as a failure shows them: runs of one byte as "[512 a]", a zero as
// ".", no file as "(none)".
std::string shown(const Contents& c) {
  if (!c) return "(none)";
  std::string out;
  for (std::size_t i = 0; i < c->size();) {
    // The end of the run of equal bytes that starts at i. With 512 b's in front of 512 a's the
    // first pass gives 512, and the text becomes "[512 b][512 a]".
    std::size_t end = c->find_first_not_of((*c)[i], i);
    // The last run has no different byte behind it; without this, `end - i` would be a huge
    // length.
    if (end == std::string::npos) end = c->size();
    const char ch = (*c)[i] == '\0' ? '.' : (*c)[i];
    // Runs under four bytes are spelled out, so three zeros show as "..." and four as "[4 .]".
    out += end - i >= 4 ? "[" + std::to_string(end - i) + " " + ch + "]" : std::string(end - i, ch);
    i = end;
  }
  return out;
}

std::set<std::vector<std::string>> shown(const Outcomes& o) {
  std::set<std::vector<std::string>> out;
  for (const auto& files : o) {
    std::vector<std::string> row;
    for (const auto& f : files) row.push_back(shown(f));
    out.insert(row);
  }
  return out;
}

constexpr std::chrono::milliseconds kNoWait{0};

std::string bytes(std::size_t n, char c) { return std::string(n, c); }

// What the files at `paths` hold across every state a power cut may leave;
// with `completeOnly`, across those after the last operation.
Outcomes outcomes(const Recording& recording, const std::vector<std::string>& paths, bool completeOnly) {
  // Tears stay on by default, so the sets below include torn writes.
  CrashStates states(recording);
  Outcomes out;
  for (std::uint64_t n = 0; n < states.count(); ++n) {
    const CrashState s = states.at(n);
    // A complete state may still lack changes that were never synced: the cut came after the
    // program, not after its data landed.
    if (completeOnly && !s.complete) continue;
    std::vector<Contents> files;
    for (const auto& path : paths) {
      auto it = s.disk.files.find(path);
      // A missing file has to stay apart from an empty one: a created file whose data was lost
      // reads "", one whose entry was lost has no value.
      files.push_back(it == s.disk.files.end() ? Contents() : Contents(it->second));
    }
    // Different choices may leave the same bytes; the set merges them, so the tables list contents
    // and not how often each occurs.
    out.insert(files);
  }
  return out;
}

// Leaves the write unsynced. Callers that pass a temporary handle close it at the end of that
// statement, which also gives up its lock.
void writeAt(File& file, std::uint64_t offset, const std::string& data) {
  file.seek(static_cast<std::int64_t>(offset), Whence::Start);
  file.write(data.data(), data.size());
}

struct Case {
  const char* name;
  std::map<std::string, std::string> before;
  std::function<void(MemoryFileSystem&)> run;
  std::vector<std::string> paths;
  // Includes the cuts before the first operation, so the contents from `before` belong here in
  // every case, and all of `complete` does too.
  Outcomes any;       // every state
  Outcomes complete;  // the states after the last operation
};

// Two sectors each, so overwriting one with the other crosses exactly one boundary, at 512.
const std::string A = bytes(1024, 'a');
const std::string B = bytes(1024, 'b');

void checkCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    // Seeded before the recording starts, so these files count as durable and no cut can take them
    // away.
    for (const auto& [path, data] : c.before) fs.put(path, data);
    fs.startRecording();
    c.run(fs);
    EXPECT_EQ(shown(outcomes(fs.recording(), c.paths, false)), shown(c.any));
    EXPECT_EQ(shown(outcomes(fs.recording(), c.paths, true)), shown(c.complete));
  }
}

TEST(CrashStates, DataSinceTheLastSyncIsKeptDroppedOrTornAtASectorBoundary) {
  // The front sector landed and the one behind it did not; `tornBehind` is the reverse.
  const std::string torn = B.substr(0, 512) + A.substr(512);
  const std::string tornBehind = A.substr(0, 512) + B.substr(512);
  checkCases({
      {"a synced write survives every state after its sync",
       {{"f", A}},
       [](MemoryFileSystem& fs) {
         auto f = fs.openExclusive("f", kNoWait);
         writeAt(*f, 0, B);
         // Cuts before this sync still allow all four outcomes; the cut after it leaves B alone.
         f->sync();
       },
       {"f"},
       {{A}, {B}, {torn}, {tornBehind}},
       {{B}}},
      {"an unsynced two-sector write appears whole, absent or torn at 512",
       {{"f", A}},
       [](MemoryFileSystem& fs) { writeAt(*fs.openExclusive("f", kNoWait), 0, B); },
       {"f"},
       {{A}, {B}, {torn}, {tornBehind}},
       {{A}, {B}, {torn}, {tornBehind}}},
      {"a write within one sector is atomic",
       {{"f", A}},
       [](MemoryFileSystem& fs) { writeAt(*fs.openExclusive("f", kNoWait), 512, bytes(512, 'b')); },
       {"f"},
       {{A}, {tornBehind}},
       {{A}, {tornBehind}}},
      {"a sector's length across a boundary is not",
       {{"f", A}},
       [](MemoryFileSystem& fs) { writeAt(*fs.openExclusive("f", kNoWait), 256, bytes(512, 'b')); },
       {"f"},
       {{A},
        {bytes(256, 'a') + bytes(512, 'b') + bytes(256, 'a')},
        {bytes(256, 'a') + bytes(256, 'b') + bytes(512, 'a')},
        {bytes(512, 'a') + bytes(256, 'b') + bytes(256, 'a')}},
       {{A},
        {bytes(256, 'a') + bytes(512, 'b') + bytes(256, 'a')},
        {bytes(256, 'a') + bytes(256, 'b') + bytes(512, 'a')},
        {bytes(512, 'a') + bytes(256, 'b') + bytes(256, 'a')}}},
      // Or its length alone, all zeros.
      {"an append whose front is lost leaves a hole of zeros",
       {{"f", ""}},
       [](MemoryFileSystem& fs) { writeAt(*fs.openExclusive("f", kNoWait), 0, bytes(600, 'b')); },
       {"f"},
       {{""}, {bytes(600, 'b')}, {bytes(512, 'b')}, {bytes(512, '\0') + bytes(88, 'b')}, {bytes(600, '\0')}},
       {{""}, {bytes(600, 'b')}, {bytes(512, 'b')}, {bytes(512, '\0') + bytes(88, 'b')}, {bytes(600, '\0')}}},
      {"a reservation and a truncation not synced may each be lost",
       {{"f", "abc"}},
       [](MemoryFileSystem& fs) {
         auto f = fs.openExclusive("f", kNoWait);
         f->truncate(1);
         // Each change is kept or dropped on its own, giving four results: both kept "a" and three
         // zeros, only the truncation "a", only the reservation "abc" and one zero, neither "abc".
         f->reserve(4);
       },
       {"f"},
       {{"abc"}, {"a"}, {std::string("a\0\0\0", 4)}, {std::string("abc\0", 4)}},
       {{"abc"}, {"a"}, {std::string("a\0\0\0", 4)}, {std::string("abc\0", 4)}}},
      {"a full disk's write is recorded as far as it went",
       {{"f", ""}},
       [](MemoryFileSystem& fs) {
         fs.setCapacity(2);
         auto f = fs.openExclusive("f", kNoWait);
         // Two bytes fit before the write throws. The exception is caught here so that the run
         // goes on to the sync, which makes "ab" durable.
         EXPECT_THROW(writeAt(*f, 0, "abcd"), IoError);
         f->sync();
       },
       {"f"},
       {{""}, {"ab"}, {bytes(2, '\0')}},
       {{"ab"}}},
      // Two files written, neither synced: the disk may keep the later
      // write and lose the earlier.
      {"writes of two files land in any order",
       {{"f", "a"}, {"g", "a"}},
       [](MemoryFileSystem& fs) {
         // One choice per file, kept or dropped, makes 2 x 2 combinations, among them the later
         // write without the earlier.
         writeAt(*fs.openExclusive("f", kNoWait), 0, "b");
         writeAt(*fs.openExclusive("g", kNoWait), 0, "b");
       },
       {"f", "g"},
       {{"a", "a"}, {"b", "a"}, {"a", "b"}, {"b", "b"}},
       {{"a", "a"}, {"b", "a"}, {"a", "b"}, {"b", "b"}}},
  });
}

TEST(CrashStates, DirectoryEntriesNeedTheirDirectorySynced) {
  // Builds a program for the table; a null argument leaves the directory unsynced.
  auto createAndSync = [](const char* syncedDirectoryOf) {
    return [syncedDirectoryOf](MemoryFileSystem& fs) {
      auto f = fs.openExclusive("d/f", kNoWait);
      writeAt(*f, 0, "x");
      f->sync();
      // Only the directory part of the path counts: "d/other" makes the entry of "d/f" durable
      // although no such file is ever created.
      if (syncedDirectoryOf) fs.syncDirectoryOf(syncedDirectoryOf);
    };
  };
  const Contents none;
  checkCases({
      {"a created file whose directory was never synced may be absent",
       {},
       createAndSync(nullptr),
       {"d/f"},
       {{none}, {""}, {"x"}, {bytes(1, '\0')}},
       {{none}, {"x"}}},
      {"the sync of another directory does not help",
       {},
       createAndSync("e/g"),
       {"d/f"},
       {{none}, {""}, {"x"}, {bytes(1, '\0')}},
       {{none}, {"x"}}},
      {"a created file with its directory synced is there",
       {},
       createAndSync("d/other"),
       {"d/f"},
       {{none}, {""}, {"x"}, {bytes(1, '\0')}},
       {{"x"}}},
      {"a removal not synced may be undone",
       {{"d/f", "x"}},
       [](MemoryFileSystem& fs) { fs.removeFile("d/f"); },
       {"d/f"},
       {{"x"}, {none}},
       {{"x"}, {none}}},
      {"a removal with its directory synced stays",
       {{"d/f", "x"}},
       [](MemoryFileSystem& fs) {
         fs.removeFile("d/f");
         // Has to follow the removal, since a directory sync covers only the entry changes made
         // before it. A cut between the two may still bring the file back.
         fs.syncDirectoryOf("d/f");
       },
       {"d/f"},
       {{"x"}, {none}},
       {{none}}},
  });
}

// A file replaced by renaming a synced temporary file over it shows the old
// bytes or the new, never anything between; without the sync of the
// temporary file, the name may come to hold what had not landed.
TEST(CrashStates, RenameOverTheOldFileShowsOldOrNew) {
  auto replace = [](bool syncFirst) {
    return [syncFirst](MemoryFileSystem& fs) {
      auto tmp = fs.openExclusive("d/b.tmp", kNoWait);
      writeAt(*tmp, 0, "new");
      // Without this sync the data is still open after the rename, so "d/b" may end up empty or as
      // three zeros.
      if (syncFirst) tmp->sync();
      tmp.reset();
      // The creation and the rename are entry changes of the same directory and land as a prefix,
      // so the old file is never gone without the new one in its place.
      fs.renameFile("d/b.tmp", "d/b");
      fs.syncDirectoryOf("d/b");
    };
  };
  const Contents none;
  checkCases({
      {"synced, then renamed",
       {{"d/b", "old"}},
       replace(true),
       {"d/b", "d/b.tmp"},
       {{"old", none}, {"old", ""}, {"old", "new"}, {"old", bytes(3, '\0')}, {"new", none}},
       {{"new", none}}},
      {"renamed unsynced",
       {{"d/b", "old"}},
       replace(false),
       {"d/b", "d/b.tmp"},
       {{"old", none}, {"old", ""}, {"old", "new"}, {"old", bytes(3, '\0')}, {"new", none}, {"", none},
        {bytes(3, '\0'), none}},
       {{"new", none}, {"", none}, {bytes(3, '\0'), none}}},
      {"replaceFile, with a write of more than a sector",
       {{"d/b", "old"}},
       [](MemoryFileSystem& fs) { replaceFile(fs, "d/b", bytes(1000, 'n'), "node1"); },
       {"d/b"},
       {{"old"}, {bytes(1000, 'n')}},
       {{bytes(1000, 'n')}}},
  });
}

// A failure names the state: where the cut fell and each open change's fate.
TEST(CrashStates, DescriptionNamesTheFateOfEachOpenChange) {
  MemoryFileSystem fs;
  fs.put("f", A);
  fs.startRecording();
  writeAt(*fs.openExclusive("f", kNoWait), 0, B);
  CrashStates states(fs.recording());
  std::set<std::string> seen;
  for (std::uint64_t n = 0; n < states.count(); ++n) {
    const CrashState s = states.at(n);
    // Picks the state by its contents: of the five in this recording (one before the write, four
    // after it) only the front tear matches.
    if (s.disk.files.at("f") == B.substr(0, 512) + A.substr(512)) seen.insert(s.description);
  }
  EXPECT_EQ(seen, std::set<std::string>{"cut after 1 of 1 operations (the last: write f at 0, 1024 bytes); "
                                        "write f at 0, 1024 bytes: torn at 512, the part in front kept"});
  // One state before the write and two after it; the two tears are gone.
  EXPECT_EQ(CrashStates(fs.recording(), CrashStates::Tears::No).count(), 3u) << "nothing, kept, dropped";
}

}  // namespace
}  // namespace harvane::platform
