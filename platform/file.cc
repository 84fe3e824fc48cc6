#include "platform/file.h"

#include <utility>

namespace harvane::platform {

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

}  // namespace harvane::platform
