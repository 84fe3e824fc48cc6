// Little-endian two's-complement integers in byte arrays, the encoding of
// every integer Harvane stores in a file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace harvane::coding {

inline void put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

inline void put32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

inline std::uint16_t get16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Signed values go through their unsigned form, which C++20 defines as
// two's complement in both directions.
inline void putS16(unsigned char* p, std::int16_t v) { put16(p, static_cast<std::uint16_t>(v)); }
inline void putS32(unsigned char* p, std::int32_t v) { put32(p, static_cast<std::uint32_t>(v)); }
inline std::int16_t getS16(const unsigned char* p) { return static_cast<std::int16_t>(get16(p)); }
inline std::int32_t getS32(const unsigned char* p) { return static_cast<std::int32_t>(get32(p)); }

}  // namespace harvane::coding
