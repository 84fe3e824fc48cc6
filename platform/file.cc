#include "platform/file.h"

#include <utility>

namespace harvane::platform {

IoError::IoError(std::string op, std::string path, std::string reason)
    : std::runtime_error(op + " " + path + ": " + reason),
      op_(std::move(op)),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

}  // namespace harvane::platform
