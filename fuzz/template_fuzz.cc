/*
 * Hands each libFuzzer input to runTemplate; faults surface as crashes.
 */
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  harvane::fuzz::runTemplate(data, size);
  return 0;
}
