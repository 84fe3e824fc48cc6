#include "driver/after_session.h"

#include "platform/replace.h"
#include "views/metrics_text.h"
#include "views/stats_view.h"

namespace harvane::driver {

bool afterSession(const Extensions& extensions, const stats::Entered& entered, std::int16_t node, std::time_t now,
                  platform::FileSystem& fs, const std::function<void(const std::string&)>& errors,
                  const ChildRunner& runChild) {
  bool good = true;
  if (extensions.metrics && entered.ringProblem) {
    errors("harvane: " + *entered.ringProblem + "; " + extensions.metrics->file + " left as it was");
    good = false;
  } else if (extensions.metrics && entered.ring) {
    try {
      platform::replaceFile(fs, extensions.metrics->file, views::metricsText(entered.block, *entered.ring, now),
                            "node" + std::to_string(node));
    } catch (const platform::IoError& e) {
      errors("harvane: " + e.path() + ": " + e.op() + " failed: " + e.reason());
      good = false;
    }
  }
  if (!extensions.hook) return good;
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
    const std::string input = views::sessionEventJson(s.slot, s.session.record, entered.block) + "\n";
    const platform::ChildEnd end = runChild(hook.command, input, deadline);
    if (end.how != platform::ChildEnd::How::Exited || end.code != 0) {
      errors(what + platform::describe(end, timeout));
      good = false;
    }
  }
  return good;
}

}  // namespace harvane::driver
