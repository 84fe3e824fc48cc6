// Finds the last session in a node's caller log and reads it record by
// record.
//
// The caller log is a file of 64-byte records, sessions divided by
// separator records of 62 "*". The session read is the one behind the
// second-last separator, counting records in 64-byte steps back from the
// end of the file as it was when the scan began. Reading then goes forward
// to the first dated record after the login record, including records the
// host appended meanwhile.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/file.h"
#include "session/line.h"

namespace harvane::callerlog {

// A failure that ends the run; what() is the message to print, without its
// line end.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Receives the records of the session, each with its text zero-terminated
// at byte 62. Activity records may be changed in place.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual void login(const session::Line& line) = 0;
  virtual void activity(session::Line& line) = 0;
  virtual void logoff(const session::Line& line) = 0;
};

// Returns the offset of the first byte after the second-last separator
// record of the file.
std::uint64_t locateLastSession(platform::File& log);

// Reads the session that starts at `logStart` and hands its records to
// `sink`. Returns the offset just past the log-off record.
std::uint64_t readSessionRecords(platform::File& log, std::uint64_t logStart, RecordSink& sink);

}  // namespace harvane::callerlog
