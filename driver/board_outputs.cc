/*
 * Makes the configured outputs in stages, turning failures on the way into lines of text: clear
 * leftovers, take the lock, render the displays, replace the metrics. Without the lock nothing is
 * rendered or replaced; once it is held, a failure in one stage does not stop the next.
 */
#include "driver/board_outputs.h"

#include <exception>
#include <memory>

#include "driver/after_session.h"
#include "outputs/metrics.h"
#include "platform/replace.h"

namespace harvane::driver {
namespace {

std::string failure(const platform::IoError& e) {
  return "harvane: " + e.message();
}

}  // namespace

std::vector<std::string> makeOutputs(platform::FileSystem& fs, const config::Extensions& extensions,
                                     const outputs::DisplaySource& source) {
  std::vector<std::string> problems;
  const std::vector<config::Output> outputs = extensions.outputs();
  if (outputs.empty()) return problems;
  const std::string leftAlone = "; the bulletins, the page and the metrics were left as they were";
  // Declared outside the try blocks so that it is held until the function returns; inside the
  // first one it would be released before rendering starts.
  std::unique_ptr<platform::File> lock;
  try {
    for (const config::Output& output : outputs) {
      try {
        platform::removeLeftover(fs, output.path, source.tag);
      } catch (const platform::IoError& e) {
        // An IoError costs only this output's cleanup; anything else, such as std::bad_alloc, goes
        // to the outer handlers and returns before the lock is tried.
        problems.push_back(failure(e));
      }
    }
    lock = fs.openExclusive(outputsLockPath(source.statsPath), source.lockWait);
  } catch (const platform::IoError& e) {
    problems.push_back(failure(e) + leftAlone);
    return problems;
  } catch (const std::exception& e) {
    problems.push_back("harvane: " + reasonOf(e) + leftAlone);
    return problems;
  }
  try {
    const std::vector<std::string> shown = outputs::renderDisplays(fs, extensions, source);
    problems.insert(problems.end(), shown.begin(), shown.end());
  } catch (const std::exception& e) {
    // Out of memory, or a resource the system refused: each output is
    // still its old self or its new self, whole.
    problems.push_back("harvane: the bulletins and the page were not all made: " + reasonOf(e));
  }
  // Reached even after rendering threw, so the metrics file is still replaced.
  if (extensions.metrics) {
    try {
      if (auto problem = outputs::replaceMetrics(fs, *extensions.metrics, source)) problems.push_back(*problem);
    } catch (const std::exception& e) {
      problems.push_back("harvane: " + extensions.metrics->file + ": not written: " + reasonOf(e));
    }
  }
  return problems;
}

}  // namespace harvane::driver
