/*
 * Prints one session record and its disconnect code to an open stream as seventeen labelled lines
 * in fixed order. The stream is neither flushed nor closed here, and write errors go unreported.
 */
#include "report/report.h"

#include <string>

namespace harvane::report {

void printReport(const record::SessionRecord& r, record::DisconnectKind disconnect,
                 std::FILE* out) {
  // The copies supply the terminating zero that %s needs.
  std::string user(record::textOf(r.userName));
  std::string location(record::textOf(r.location));
  // Some labels have a colon, some not: hosts and sysops' scripts read these texts as they stand.
  std::fprintf(out, "Type %d\n", r.kind);
  // The cast makes the argument match %ld whatever the field's own width.
  std::fprintf(out, "Start Date %ld\n", static_cast<long>(r.startDate));
  std::fprintf(out, "Start Time %ld\n", static_cast<long>(r.startTime));
  std::fprintf(out, "End Date %ld\n", static_cast<long>(r.endDate));
  std::fprintf(out, "End Time %ld\n", static_cast<long>(r.endTime));
  std::fprintf(out, "User: %s\n", user.c_str());
  std::fprintf(out, "Location: %s\n", location.c_str());
  std::fprintf(out, "Connect Rate %d\n", r.connectRate);
  // parseLogoffLine sets 1 for mail sessions and for callers whose line contains "Off Normally",
  // otherwise 2.
  std::fprintf(out, "Disconnect: %d\n", disconnect);
  std::fprintf(out, "Security: %d\n", r.security);
  // A 16-bit count that wrapped prints negative: 32767 plus one shows as -32768.
  std::fprintf(out, "Uploads: %d\n", r.uploads);
  std::fprintf(out, "Upload Bytes: %d\n", r.uploadBytes);
  std::fprintf(out, "Downloads: %d\n", r.downloads);
  std::fprintf(out, "Download Bytes: %d\n", r.downloadBytes);
  std::fprintf(out, "Chat: %d\n", r.chatUsed);
  std::fprintf(out, "New User: %d\n", r.newUser);
  std::fprintf(out, "Messages written: %d\n", r.messagesLeft);
}

}  // namespace harvane::report
