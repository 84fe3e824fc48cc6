#include "driver/after_session.h"

#include <new>

#include "views/stats_view.h"

namespace harvane::driver {

std::string reasonOf(const std::exception& e) {
  return dynamic_cast<const std::bad_alloc*>(&e) != nullptr ? "out of memory" : e.what();
}

bool afterSession(const Extensions& extensions, const stats::Entered& entered,
                  const std::function<void(const std::string&)>& errors, const ChildRunner& runChild) {
  if (!extensions.hook) return true;
  bool good = true;
  const HookSettings& hook = *extensions.hook;
  const std::chrono::seconds timeout(hook.timeoutSeconds);
  // One timeout for all of the run's sessions: the run never waits longer.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (const stats::RunSession& s : entered.entries) {
    const std::string what = "harvane: hook " + hook.command.front() + " for the session in slot " +
                             std::to_string(s.slot) + " ";
    if (std::chrono::steady_clock::now() >= deadline) {
      errors(what + "was not run: its " + std::to_string(timeout.count()) + " s were spent");
      good = false;
      continue;
    }
    try {
      const std::string input = views::sessionEventJson(s.slot, s.session.record, entered.block) + "\n";
      const platform::ChildEnd end = runChild(hook.command, input, deadline);
      if (end.how != platform::ChildEnd::How::Exited || end.code != 0) {
        errors(what + platform::describe(end, timeout));
        good = false;
      }
    } catch (const std::exception& e) {
      // Out of memory, or no thread or process to be had: the next
      // session's hook may still be run.
      errors(what + "could not be run: " + reasonOf(e));
      good = false;
    }
  }
  return good;
}

}  // namespace harvane::driver
