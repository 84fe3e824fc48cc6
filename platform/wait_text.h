// How the file layers name the time they waited for another run.
#pragma once

#include <chrono>
#include <string>

namespace harvane::platform {

inline std::string waitText(std::chrono::milliseconds wait) {
  if (wait.count() % 1000 == 0) return std::to_string(wait.count() / 1000) + " s";
  return std::to_string(wait.count()) + " ms";
}

}  // namespace harvane::platform
