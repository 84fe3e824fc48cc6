/*
 * Passes each input of the fuzzing engine unchanged to runHistoryQuery.
 */
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  harvane::fuzz::runHistoryQuery(data, size);
  return 0;
}
