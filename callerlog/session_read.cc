#include "callerlog/session_read.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "session/activity.h"
#include "session/login.h"

namespace harvane::callerlog {
namespace {

using platform::IoError;
using platform::Whence;
using session::kRecordSize;
using session::kTextLength;

// Hands the records of the session to the parsers, in file order.
class SessionParsers final : public RecordSink {
 public:
  SessionParsers(record::SessionRecord& record, record::DisconnectKind& disconnect, platform::FileSystem& fs,
                 session::TraceSink& trace)
      : record_(record), disconnect_(disconnect), fs_(fs), trace_(trace) {}

  void login(const session::Line& line) override { session::parseLoginLine(line, record_, trace_); }
  void activity(session::Line& line) override { session::parseActivityLine(line, record_, fs_); }
  void logoff(const session::Line& line) override {
    session::parseLogoffLine(line, record_, disconnect_, trace_);
  }

 private:
  record::SessionRecord& record_;
  record::DisconnectKind& disconnect_;
  platform::FileSystem& fs_;
  session::TraceSink& trace_;
};

// The log as it stood when a run read one of its sessions: its first `end`
// bytes. What the scan has in memory already (`cached`, the log's bytes from
// `cachedStart`) is served from there, so that reading a session costs no
// system call when it lies in the scan's block; the rest is read from the
// log, sought only then.
class LogUpTo final : public platform::File {
 public:
  LogUpTo(platform::File& log, std::uint64_t end, const char* cached, std::uint64_t cachedStart,
          std::size_t cachedSize)
      : log_(log), end_(end), cached_(cached), cachedStart_(cachedStart), cachedSize_(cachedSize) {}

  std::uint64_t seek(std::int64_t offset, Whence whence) override {
    if (whence == Whence::End) offset += static_cast<std::int64_t>(end_);
    if (whence == Whence::Current) offset += static_cast<std::int64_t>(at_);
    if (offset < 0) throw IoError("seek", "caller log", "in front of the start");
    at_ = static_cast<std::uint64_t>(offset);
    return at_;
  }
  std::size_t read(char* data, std::size_t size) override {
    const std::size_t most = at_ >= end_ ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(size, end_ - at_));
    if (most == 0) return 0;
    if (at_ >= cachedStart_ && at_ - cachedStart_ + most <= cachedSize_) {
      std::memcpy(data, cached_ + (at_ - cachedStart_), most);
      at_ += most;
      return most;
    }
    log_.seek(static_cast<std::int64_t>(at_), Whence::Start);
    const std::size_t got = log_.read(data, most);
    at_ += got;
    return got;
  }
  void write(const char*, std::size_t) override { throw IoError("write", "caller log", "read only"); }
  void sync() override {}
  void reserve(std::uint64_t) override { throw IoError("reserve", "caller log", "read only"); }
  void truncate(std::uint64_t) override { throw IoError("truncate", "caller log", "read only"); }

 private:
  platform::File& log_;
  std::uint64_t end_;
  const char* cached_;
  std::uint64_t cachedStart_;
  std::size_t cachedSize_;
  std::uint64_t at_ = 0;
};

// The trace of a session nobody watches.
class NoTrace final : public session::TraceSink {
 public:
  void writeLine(std::string_view) override {}
  void write(std::string_view) override {}
};

bool isSeparator(const char* record) {
  return std::all_of(record, record + kTextLength, [](char c) { return c == '*'; });
}

constexpr std::size_t kScanBlock = 256 * 1024;

}  // namespace

void readSessionInto(platform::File& log, std::uint64_t logStart, platform::FileSystem& fs,
                     session::TraceSink& trace, record::SessionRecord& record, record::DisconnectKind& disconnect) {
  record.logStart = static_cast<std::uint32_t>(logStart);
  SessionParsers parsers(record, disconnect, fs, trace);
  record.logEnd = static_cast<std::uint32_t>(readSessionRecords(log, logStart, parsers));
}

void forEachSession(platform::File& log, platform::FileSystem& fs, std::int16_t node,
                    const std::function<void(const record::SessionRecord&)>& read,
                    const std::function<void(const UnreadSession&)>& unread,
                    const std::function<void(std::uint64_t scanned, std::uint64_t size)>& progress) {
  std::uint64_t size;
  try {
    size = log.seek(0, Whence::End);
  } catch (const IoError&) {
    throw ReadError("EOF Error");
  }
  const std::uint64_t records = size / kRecordSize;
  std::vector<char> block(kScanBlock);
  NoTrace trace;
  bool started = false;
  std::uint64_t sessionStart = 0;  // the byte behind the last separator seen
  for (std::uint64_t first = 0; first < records;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kScanBlock / kRecordSize, records - first));
    std::size_t got;
    try {
      // Reading a session may move the position: each block is sought anew.
      log.seek(static_cast<std::int64_t>(first * kRecordSize), Whence::Start);
      got = log.read(block.data(), n * kRecordSize);
    } catch (const IoError&) {
      throw ReadError("Read Error");
    }
    if (got < n * kRecordSize) throw ReadError("Read Error");
    for (std::size_t i = 0; i < n; ++i) {
      if (!isSeparator(block.data() + i * kRecordSize)) continue;
      const std::uint64_t end = (first + i + 1) * kRecordSize;
      if (started) {
        // The run after this session saw the log end with this separator.
        LogUpTo asThen(log, end, block.data(), first * kRecordSize, got);
        record::SessionRecord record;
        record.node = node;
        record::DisconnectKind disconnect = 0;
        try {
          readSessionInto(asThen, sessionStart, fs, trace, record, disconnect);
          read(record);
        } catch (const ReadError& e) {
          unread({sessionStart / kRecordSize + 1, e.what()});
        } catch (const session::IllegalLoginLine& e) {
          unread({sessionStart / kRecordSize + 1, e.what()});
        }
      }
      started = true;
      sessionStart = end;
    }
    first += n;
    if (progress) progress(first * kRecordSize, size);
  }
}

}  // namespace harvane::callerlog
