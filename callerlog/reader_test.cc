/*
 * Checks that the last session of a caller log is found by scanning back and then read forward in
 * order. Most tests build a log from 64-byte records, run locateLastSession and then
 * readSessionRecords on the same open file, and compare the offsets, the records a recording sink
 * received and the error text. The later tests make single file operations fail and let the log
 * grow during the read.
 */
#include "callerlog/reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/memory_file.h"
#include "testsupport/fixtures.h"

namespace harvane::callerlog {
namespace {

using testing::kSeparator;
using testing::records;

// One record as the sink received it. Equality lets whole sequences be compared, and the stream
// operator below makes a mismatch readable in the test output.
struct Seen {
  char kind;  // 'i'n, 'a'ctivity, 'o'ut
  std::string text;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) { return os << s.kind << ":" << s.text; }

// Keeps a copy of each record's text, because readSessionRecords reuses one line buffer for the
// whole session.
class RecordingSink final : public RecordSink {
 public:
  void login(const session::Line& line) override { add('i', line); }
  void activity(session::Line& line) override { add('a', line); }
  void logoff(const session::Line& line) override { add('o', line); }
  std::vector<Seen> seen;

 private:
  void add(char kind, const session::Line& line) {
    // The reader puts the zero over byte 62, right behind the text, for each kind of record.
    EXPECT_EQ(line[62], '\0');
    // Trailing blanks are trimmed so that expectations can be written without padding; a blank
    // record becomes an empty text.
    std::string text(session::textFrom(line, 0));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    seen.push_back({kind, text});
  }
};

// Outcome of one run. When locating fails, both offsets stay 0; when reading fails, start is set
// and end stays 0.
struct Result {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::vector<Seen> seen;
  std::string error;
};

Result readLog(const std::string& bytes) {
  platform::MemoryFileSystem fs;
  fs.put("log", bytes);
  auto file = fs.openShared("log");
  Result result;
  RecordingSink sink;
  try {
    result.start = locateLastSession(*file);
    result.end = readSessionRecords(*file, result.start, sink);
  } catch (const ReadError& e) {
    result.error = e.what();
  }
  // Copied after the catch, so that records delivered before a failure can be checked too.
  result.seen = sink.seen;
  return result;
}

// An older session of four records, 256 bytes, put in front of others to show that the scan stops
// before reaching it.
const std::string kEarlier = records({kSeparator, "01-02-26 (08:00) Node(1) OLD (1200) at: X",
                                      "      Message Left: 1", "01-02-26 (08:10) Off Normally"});

TEST(CallerLogReader, ReadsTheSessionBehindTheSecondLastSeparator) {
  std::string log = kEarlier + records({kSeparator, "01-02-26 (09:00) Node(1) NEW (9600) at: Y",
                                        "      Batch Dnld: 1", "01-02-26 (09:30) Off Normally",
                                        kSeparator});
  Result r = readLog(log);
  ASSERT_EQ(r.error, "");
  // The 64 skips the separator itself: 256 + 64 = 320. Three records follow, so the end is 320 + 3
  // * 64 = 512 in a log of 576 bytes.
  EXPECT_EQ(r.start, kEarlier.size() + 64);
  EXPECT_EQ(r.end, log.size() - 64) << "just past the log-off record";
  EXPECT_EQ(r.seen, (std::vector<Seen>{{'i', "01-02-26 (09:00) Node(1) NEW (9600) at: Y"},
                                       {'a', "      Batch Dnld: 1"},
                                       {'o', "01-02-26 (09:30) Off Normally"}}));
}

TEST(CallerLogReader, ReadsPastTheLastSeparatorWhenTheLogDoesNotEndWithOne) {
  // The host has written the separator and the next session is under way:
  // the last complete session is still the one behind the second-last.
  std::string log = records({kSeparator, "01-02-26 (09:00) Beginning incoming mail transfer.",
                             "01-02-26 (09:05) Mail done", kSeparator,
                             "01-02-26 (09:06) Node(1) BUSY (9600) at: Y"});
  Result r = readLog(log);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.start, 64u);
  // Login at 64 and log-off at 128, so reading ends at 192, where the last separator starts. Any
  // dated record behind the login closes the session, whatever its text says.
  EXPECT_EQ(r.end, 192u);
  EXPECT_EQ(r.seen.size(), 2u) << "a session without activity records";
  EXPECT_EQ(r.seen.back(), (Seen{'o', "01-02-26 (09:05) Mail done"}));
}

TEST(CallerLogReader, SkipsBlankRecordsBeforeTheLoginAndPassesOddRecordsAsActivity) {
  // Without a separator at the end, the one inside the session is the last.
  std::string log = records({kSeparator, "", "  not parsed either",
                             "01-02-26 (09:00) Node(1) A (1) at: B", "", kSeparator,
                             " 1-02-26 looks dated but column 0 is blank",
                             "01-02-26 (09:30) Off Normally"});
  Result r = readLog(log);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.start, 64u);
  // The login is the first record whose column 0 is not blank, which drops two records here. After
  // it nothing is dropped: blank records and even a separator go to activity until a dated record
  // comes.
  EXPECT_EQ(r.seen, (std::vector<Seen>{{'i', "01-02-26 (09:00) Node(1) A (1) at: B"},
                                       {'a', ""},
                                       {'a', kSeparator},
                                       {'a', " 1-02-26 looks dated but column 0 is blank"},
                                       {'o', "01-02-26 (09:30) Off Normally"}}));
}

TEST(CallerLogReader, CountsRecordsBackFromTheEndOfTheFile) {
  // Three stray bytes at the front: every record boundary shifts by them.
  std::string log = "xyz" + kEarlier + records({kSeparator, "01-02-26 (09:00) Node(1) A (1) at: B",
                                                "01-02-26 (09:30) Off Normally", kSeparator});
  Result r = readLog(log);
  ASSERT_EQ(r.error, "");
  // The log has 515 bytes, which makes 8 whole records counted from the end and leaves the 3 front
  // bytes out. The session starts at 3 + 256 + 64 = 323, and the forward read keeps that shift.
  EXPECT_EQ(r.start, 3 + kEarlier.size() + 64);
  EXPECT_EQ(r.seen.front(), (Seen{'i', "01-02-26 (09:00) Node(1) A (1) at: B"}));
}

TEST(CallerLogReader, FindsSeparatorsFarBackInALongSession) {
  // Enough records to take the backward scan through its block sizes of 64, 128, 256, 512 and then
  // 1024 records, down to a shorter last block at the start of the file. The forward reader has to
  // refill its buffer many times as well.
  std::vector<std::string> activity(20000, "      Message Left: 1");
  std::string log = kSeparator;
  log = records({kSeparator, "01-02-26 (09:00) Node(1) A (1) at: B"});
  for (const auto& a : activity) log += records({a});
  log += records({"01-02-26 (23:30) Off Normally", kSeparator});
  Result r = readLog(kEarlier + log);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.start, kEarlier.size() + 64);
  // The 20000 activity records plus login and log-off.
  EXPECT_EQ(r.seen.size(), 20002u);
  EXPECT_EQ(r.end, kEarlier.size() + log.size() - 64);
}

TEST(CallerLogReader, ReportsLogsItCannotRead) {
  struct Case {
    const char* what;
    std::string log;
    std::string error;
    // How many records the sink had received before the error. It is 0 where locating the session
    // already fails, and 3 where the log runs out behind a login and two activity records.
    std::size_t parsed;
  } cases[] = {
      {"empty", "", "Seek error", 0},
      {"shorter than a record", "abc", "Seek error", 0},
      {"one separator", records({kSeparator, "01-02-26 (09:00) Node(1) A (1) at: B"}), "Seek error", 0},
      {"a separator in front of the first 64-byte step",
       "ab" + records({"01-02-26 (09:00) x", kSeparator}), "Seek error", 0},
      {"ends inside the session", records({kSeparator, "01-02-26 (09:00) Node(1) A (1) at: B",
                                           "      Batch Dnld: 1", kSeparator}),
       "Caller log ends before the log-off record", 3},
      // The last separator is no blank record, so it stands in as the login.
      {"separator as login", records({kSeparator, kSeparator, "", ""}),
       "Caller log ends before the log-off record", 3},
  };
  for (const auto& c : cases) {
    Result r = readLog(c.log);
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(r.seen.size(), c.parsed) << c.what;
  }
}

TEST(CallerLogReader, MapsFailedFileOperationsToItsMessages) {
  std::string log = kEarlier + records({kSeparator, "01-02-26 (09:00) Node(1) A (1) at: B",
                                        "01-02-26 (09:30) Off Normally", kSeparator});
  // seek to end, seek back, read; then seek to the session, read.
  const char* expected[] = {"EOF Error", "Seek error", "Read Error", "Seek error",
                            "Unexspected read error"};
  // The log fits into one block, so scanning back and reading forward take one read each and the
  // five operations are all there are.
  for (int n = 1; n <= 5; ++n) {
    platform::MemoryFileSystem fs;
    fs.put("log", log);
    auto file = fs.openShared("log");
    // Set after the file is open, so that operation 1 is the seek to the end and not the open.
    fs.failOperation(n);
    RecordingSink sink;
    std::string error;
    try {
      // locateLastSession is an argument and so runs to its end first: operations 1 to 3 are its
      // own, 4 and 5 belong to the forward read.
      readSessionRecords(*file, locateLastSession(*file), sink);
    } catch (const ReadError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, expected[n - 1]) << "failing operation " << n;
    EXPECT_TRUE(sink.seen.empty());
  }
}

class GrowingFile final : public platform::File {
 public:
  // Hands out `data` but only `visible` bytes of it until the first read at
  // the end, as if the host appended the rest right then.
  GrowingFile(std::string data, std::size_t visible) : data_(std::move(data)), visible_(visible) {}
  std::uint64_t seek(std::int64_t offset, platform::Whence whence) override {
    // The end is that of the visible part, so the backward scan doesn't learn of the hidden bytes.
    std::int64_t base = whence == platform::Whence::Start ? 0
                        : whence == platform::Whence::Current ? static_cast<std::int64_t>(pos_)
                                                               : static_cast<std::int64_t>(visible_);
    pos_ = static_cast<std::size_t>(base + offset);
    return pos_;
  }
  std::size_t read(char* out, std::size_t size) override {
    // The read that arrives at the visible end uncovers the rest and returns bytes of it in the
    // same call, so the reader doesn't see a 0 that it would take for the end of the log.
    if (pos_ >= visible_) visible_ = data_.size();
    // The inner minimum keeps the subtraction from wrapping below zero when the position lies
    // behind the end.
    std::size_t n = std::min(size, visible_ - std::min(visible_, pos_));
    std::copy_n(data_.data() + pos_, n, out);
    pos_ += n;
    return n;
  }
  // The reader calls only seek and read, so the remaining operations do nothing.
  void write(const char*, std::size_t) override {}
  void sync() override {}
  void reserve(std::uint64_t) override {}
  void truncate(std::uint64_t) override {}

 private:
  std::string data_;
  std::size_t visible_;
  std::size_t pos_ = 0;
};

TEST(CallerLogReader, ReadsRecordsAppendedWhileTheSessionIsRead) {
  std::string before = records({kSeparator, "01-02-26 (09:00) Node(1) A (1) at: B",
                                "      Message Left: 1", kSeparator});
  std::string appended = records({"      Message Left: 2", "01-02-26 (09:30) Off Normally"});
  GrowingFile file(before + appended, before.size());
  RecordingSink sink;
  std::uint64_t start = locateLastSession(file);
  EXPECT_EQ(start, 64u);
  // The scan sees 256 bytes and finds the start at 64. The first forward read gives three records
  // up to 256, the second the two appended ones, so the end is 64 + 5 * 64 = 384.
  EXPECT_EQ(readSessionRecords(file, start, sink), before.size() + appended.size());
  // Login, three activity records and log-off; the separator that ended the log during the scan is
  // one of the three.
  EXPECT_EQ(sink.seen.size(), 5u);
  EXPECT_EQ(sink.seen.back(), (Seen{'o', "01-02-26 (09:30) Off Normally"}));
}

}  // namespace
}  // namespace harvane::callerlog
