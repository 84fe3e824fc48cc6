/*
 * Gives the file interface its error text, a default sync of several files that carries on past a
 * failed one, and a bounded read.
 */
#include "platform/file.h"

#include <algorithm>
#include <utility>

namespace harvane::platform {

// The base comes first and copies the strings before the members move from them.
IoError::IoError(std::string op, std::string path, std::string reason)
    : std::runtime_error(op + " " + path + ": " + reason),
      op_(std::move(op)),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

std::vector<std::optional<IoError>> FileSystem::syncEach(const std::vector<File*>& files) {
  std::vector<std::optional<IoError>> failures(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    try {
      files[i]->sync();
    } catch (const IoError& e) {
      failures[i] = e;
    }
  }
  return failures;
}

std::string readAtMost(File& file, std::size_t most) {
  std::string text;
  std::size_t got = 0;
  // With `most` 20000 the buffer grows from 16384 to 20001 bytes; a short read ends it sooner.
  for (std::size_t want = std::min<std::size_t>(16384, most + 1);; want = std::min(2 * want, most + 1)) {
    text.resize(want);
    got += file.read(text.data() + got, want - got);
    if (got < want || want == most + 1) break;
  }
  text.resize(got);
  return text;
}

}  // namespace harvane::platform
