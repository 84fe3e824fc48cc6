// CRC-32 (the polynomial of zip and PNG, reflected, 0xEDB88320), which tells
// an entry written whole from one that a power cut tore or left as zeros.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace harvane::record {

namespace crc32_detail {

// Table k gives the CRC of a byte followed by k zero bytes, so that sixteen
// bytes are folded in at once ("slicing by 16"): a reader of a history checks
// every entry, and a byte at a time cost it more than all the rest.
constexpr std::array<std::array<std::uint32_t, 256>, 16> makeTables() {
  std::array<std::array<std::uint32_t, 256>, 16> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < 16; ++k) {
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
  }
  return t;
}

inline constexpr std::array<std::array<std::uint32_t, 256>, 16> kTables = makeTables();

}  // namespace crc32_detail

inline std::uint32_t crc32(const unsigned char* data, std::size_t size) {
  const auto& t = crc32_detail::kTables;
  auto word = [](const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  };
  std::uint32_t c = 0xFFFFFFFFu;
  for (; size >= 16; data += 16, size -= 16) {
    const std::uint32_t w0 = c ^ word(data), w1 = word(data + 4), w2 = word(data + 8), w3 = word(data + 12);
    c = t[15][w0 & 0xFFu] ^ t[14][(w0 >> 8) & 0xFFu] ^ t[13][(w0 >> 16) & 0xFFu] ^ t[12][w0 >> 24] ^
        t[11][w1 & 0xFFu] ^ t[10][(w1 >> 8) & 0xFFu] ^ t[9][(w1 >> 16) & 0xFFu] ^ t[8][w1 >> 24] ^
        t[7][w2 & 0xFFu] ^ t[6][(w2 >> 8) & 0xFFu] ^ t[5][(w2 >> 16) & 0xFFu] ^ t[4][w2 >> 24] ^
        t[3][w3 & 0xFFu] ^ t[2][(w3 >> 8) & 0xFFu] ^ t[1][(w3 >> 16) & 0xFFu] ^ t[0][w3 >> 24];
  }
  // The rest by eight and by four, as the tail of an entry (12 bytes of 140)
  // a byte at a time cost as much as its body.
  if (size >= 8) {
    const std::uint32_t w0 = c ^ word(data), w1 = word(data + 4);
    c = t[7][w0 & 0xFFu] ^ t[6][(w0 >> 8) & 0xFFu] ^ t[5][(w0 >> 16) & 0xFFu] ^ t[4][w0 >> 24] ^
        t[3][w1 & 0xFFu] ^ t[2][(w1 >> 8) & 0xFFu] ^ t[1][(w1 >> 16) & 0xFFu] ^ t[0][w1 >> 24];
    data += 8;
    size -= 8;
  }
  if (size >= 4) {
    const std::uint32_t w0 = c ^ word(data);
    c = t[3][w0 & 0xFFu] ^ t[2][(w0 >> 8) & 0xFFu] ^ t[1][(w0 >> 16) & 0xFFu] ^ t[0][w0 >> 24];
    data += 4;
    size -= 4;
  }
  for (; size > 0; ++data, --size) c = t[0][(c ^ *data) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

}  // namespace harvane::record
