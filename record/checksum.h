// CRC-32 (the polynomial of zip and PNG, reflected, 0xEDB88320), which tells
// an entry written whole from one that a power cut tore or left as zeros.
#pragma once

#include <cstddef>
#include <cstdint>

namespace harvane::record {

std::uint32_t crc32(const unsigned char* data, std::size_t size);

namespace crc32_detail {

// The two ways crc32 folds bytes into the running remainder `c` (the CRC
// before its last inversion): by tables, sixteen bytes at a time, for any
// length; and by carry-less multiplication, where the processor has it
// (nothing otherwise), for a length of 64 bytes or more, all of which it
// takes (it says how many it took: none, or all).
std::uint32_t foldByTables(std::uint32_t c, const unsigned char* data, std::size_t size);
struct Folded {
  std::uint32_t c;
  std::size_t taken;
};
bool haveCarrylessFold();
Folded foldCarryless(std::uint32_t c, const unsigned char* data, std::size_t size);

}  // namespace crc32_detail

}  // namespace harvane::record
