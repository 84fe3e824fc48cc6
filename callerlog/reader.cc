#include "callerlog/reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace harvane::callerlog {
namespace {

using platform::IoError;
using platform::Whence;
using session::kRecordSize;
using session::kTextLength;

// Reads are done in blocks that start small, so that a typical session
// costs one read, and grow to a fixed size, so that a long one costs few
// and memory stays the same whatever the session's length.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = 64 * 1024;

bool isSeparator(const char* record) {
  return std::all_of(record, record + kTextLength, [](char c) { return c == '*'; });
}

}  // namespace

std::uint64_t locateLastSession(platform::File& log) {
  std::uint64_t end;
  try {
    end = log.seek(0, Whence::End);
  } catch (const IoError&) {
    // "EOF", and cased unlike the others: hosts and sysops' scripts read these texts as they stand.
    throw ReadError("EOF Error");
  }
  // Records are counted back from the end, whatever the file's length.
  const std::uint64_t records = end / kRecordSize;
  std::uint64_t scanned = 0;
  int separators = 0;
  std::size_t block = kFirstBlock / kRecordSize;
  std::vector<char> buffer;
  for (;;) {
    if (scanned == records) throw ReadError("Seek error");  // the next step back is in front of the start
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block, records - scanned));
    std::uint64_t start = end - (scanned + n) * kRecordSize;
    buffer.resize(n * kRecordSize);
    try {
      log.seek(static_cast<std::int64_t>(start), Whence::Start);
    } catch (const IoError&) {
      throw ReadError("Seek error");
    }
    std::size_t got;
    try {
      got = log.read(buffer.data(), buffer.size());
    } catch (const IoError&) {
      throw ReadError("Read Error");
    }
    if (got < buffer.size()) throw ReadError("Read Error");
    for (std::size_t i = n; i-- > 0;) {
      if (isSeparator(buffer.data() + i * kRecordSize) && ++separators == 2) {
        return start + (i + 1) * kRecordSize;
      }
    }
    scanned += n;
    block = std::min(block * 2, kLargestBlock / kRecordSize);
  }
}

namespace {

// Hands out the records from a position on, reading ahead in blocks.
class ForwardReader {
 public:
  ForwardReader(platform::File& log, std::uint64_t from) : log_(log), buffer_(kFirstBlock) {
    try {
      log_.seek(static_cast<std::int64_t>(from), Whence::Start);
    } catch (const IoError&) {
      throw ReadError("Seek error");
    }
  }

  void next(session::Line& line) {
    while (filled_ - used_ < kRecordSize) {
      // Keep the part of a record already read, then read on behind it.
      std::size_t rest = filled_ - used_;
      std::memmove(buffer_.data(), buffer_.data() + used_, rest);
      filled_ = rest;
      used_ = 0;
      if (buffer_.size() < block_) buffer_.resize(block_);
      std::size_t got;
      try {
        got = log_.read(buffer_.data() + filled_, buffer_.size() - filled_);
      } catch (const IoError&) {
        // Spelt so on purpose: hosts and sysops' scripts read these texts as they stand.
        throw ReadError("Unexspected read error");
      }
      if (got == 0) throw ReadError("Caller log ends before the log-off record");
      filled_ += got;
      block_ = std::min(block_ * 2, kLargestBlock);
    }
    std::memcpy(line.data(), buffer_.data() + used_, kRecordSize);
    line[kTextLength] = '\0';
    used_ += kRecordSize;
  }

 private:
  platform::File& log_;
  std::vector<char> buffer_;
  std::size_t filled_ = 0;
  std::size_t used_ = 0;
  std::size_t block_ = kFirstBlock;
};

}  // namespace

std::uint64_t readSessionRecords(platform::File& log, std::uint64_t logStart, RecordSink& sink) {
  ForwardReader reader(log, logStart);
  std::uint64_t records = 0;
  session::Line line;
  do {
    reader.next(line);
    ++records;
  } while (line[0] == ' ');
  sink.login(line);
  reader.next(line);
  ++records;
  while (!session::isDated(line)) {
    sink.activity(line);
    reader.next(line);
    ++records;
  }
  sink.logoff(line);
  return logStart + records * kRecordSize;
}

}  // namespace harvane::callerlog
