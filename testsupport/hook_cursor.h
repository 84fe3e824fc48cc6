// The hook's cursor file as doc/hooks.md describes it.
#pragma once

#include <string>

#include "record/session_record.h"

namespace harvane::testing {

// The cursor that names `r` as the node's last session the hook took.
inline std::string cursorNaming(const record::SessionRecord& r) {
  static const char* const kHex = "0123456789abcdef";
  std::string text = "harvane hook cursor 1\n";
  for (const unsigned char b : record::encode(r)) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text + "\n";
}

}  // namespace harvane::testing
