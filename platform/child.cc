/*
 * Runs a child with its output on standard error by fixing that one choice for runChildWithOutput,
 * and words a ChildEnd by its how.
 */
#include "platform/child.h"

namespace harvane::platform {

ChildEnd runChild(const std::vector<std::string>& argv, std::string_view input,
                  std::chrono::steady_clock::time_point deadline) {
  return runChildWithOutput(argv, input, deadline, ChildOutput::ToStandardError);
}

std::string describe(const ChildEnd& end, std::chrono::seconds timeout) {
  switch (end.how) {
    case ChildEnd::How::Exited:
      // A reason here means code holds no real status, so it is tested before code is printed.
      if (!end.reason.empty()) return "ended, but its status could not be had: " + end.reason;
      return "exited with status " + std::to_string(end.code);
    case ChildEnd::How::Killed:
      return "was killed by signal " + std::to_string(end.code);
    case ChildEnd::How::TimedOut:
      return "was still running after " + std::to_string(timeout.count()) + " s and was killed";
    case ChildEnd::How::NotStarted:
      break;
  }
  return "could not be started: " + end.reason;
}

}  // namespace harvane::platform
