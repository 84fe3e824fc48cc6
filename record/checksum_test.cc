#include "record/checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace harvane::record {
namespace {

TEST(Crc32, IsTheCommonCrc32) {
  // The check values every CRC-32 implementation agrees on.
  struct Case {
    std::string data;
    std::uint32_t crc;
  } cases[] = {{"", 0}, {"123456789", 0xCBF43926u}, {std::string(32, '\0'), 0x190A55ADu}};
  for (const auto& c : cases) {
    EXPECT_EQ(crc32(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size()), c.crc) << c.data.size();
  }
}

// Sixteen bytes at a time and the tail a byte at a time, and the
// processor's carry-less multiplication where it has it, give what the
// polynomial gives bit by bit, at every length and alignment; each fold is
// held to that on its own, as crc32 takes only one of them for a length.
TEST(Crc32, EveryLengthAndAlignmentAgreesWithTheBitwiseDefinition) {
  auto bitwise = [](const unsigned char* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
      c ^= p[i];
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
  };
  std::string data(300, '\0');
  std::uint32_t state = 12345;
  for (char& b : data) {
    state = state * 1103515245u + 12345u;
    b = static_cast<char>(state >> 16);
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  for (std::size_t at = 0; at < 16; ++at) {
    for (std::size_t n = 0; n + at <= 290; ++n) {
      const std::uint32_t expected = bitwise(bytes + at, n);
      ASSERT_EQ(crc32(bytes + at, n), expected) << at << " " << n;
      ASSERT_EQ(crc32_detail::foldByTables(0xFFFFFFFFu, bytes + at, n) ^ 0xFFFFFFFFu, expected) << at << " " << n;
      if (!crc32_detail::haveCarrylessFold()) continue;
      const crc32_detail::Folded folded = crc32_detail::foldCarryless(0xFFFFFFFFu, bytes + at, n);
      ASSERT_EQ(folded.taken, n < 64 ? 0 : n) << at << " " << n;
      ASSERT_EQ(crc32_detail::foldByTables(folded.c, bytes + at + folded.taken, n - folded.taken) ^ 0xFFFFFFFFu, expected)
          << at << " " << n;
    }
  }
}

}  // namespace
}  // namespace harvane::record
