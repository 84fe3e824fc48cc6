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

}  // namespace
}  // namespace harvane::record
