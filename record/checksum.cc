#include "record/checksum.h"

#include <array>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define HARVANE_CARRYLESS 1
#endif

namespace harvane::record {
namespace crc32_detail {
namespace {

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

constexpr std::array<std::array<std::uint32_t, 256>, 16> kTables = makeTables();

std::uint32_t word(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::uint32_t foldByTables(std::uint32_t c, const unsigned char* data, std::size_t size) {
  const auto& t = kTables;
  for (; size >= 16; data += 16, size -= 16) {
    const std::uint32_t w0 = c ^ word(data), w1 = word(data + 4), w2 = word(data + 8), w3 = word(data + 12);
    c = t[15][w0 & 0xFFu] ^ t[14][(w0 >> 8) & 0xFFu] ^ t[13][(w0 >> 16) & 0xFFu] ^ t[12][w0 >> 24] ^
        t[11][w1 & 0xFFu] ^ t[10][(w1 >> 8) & 0xFFu] ^ t[9][(w1 >> 16) & 0xFFu] ^ t[8][w1 >> 24] ^
        t[7][w2 & 0xFFu] ^ t[6][(w2 >> 8) & 0xFFu] ^ t[5][(w2 >> 16) & 0xFFu] ^ t[4][w2 >> 24] ^
        t[3][w3 & 0xFFu] ^ t[2][(w3 >> 8) & 0xFFu] ^ t[1][(w3 >> 16) & 0xFFu] ^ t[0][w3 >> 24];
  }
  // The rest by eight and by four, as the tail of an entry (12 bytes of 140)
  // a byte at a time cost as much as its body where nothing else folds it.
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
  return c;
}

#ifdef HARVANE_CARRYLESS

bool haveCarrylessFold() {
  static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return have;
}

namespace {

#define HARVANE_CARRYLESS_TARGET __attribute__((target("pclmul,sse4.1")))

// Shuffles of a block's bytes (pshufb; a byte 0x80 of the shuffle makes a
// zero): the 16 at kShifts + k move a block's bytes 16 - k places up, to
// higher addresses, for k <= 16, and k - 16 places down for k >= 16; the
// places they leave are zeros.
alignas(16) constexpr unsigned char kShifts[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
// The 16 from kLastBytes + n keep a block's last n bytes.
alignas(16) constexpr unsigned char kLastBytes[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

HARVANE_CARRYLESS_TARGET __m128i load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// A block times x^n mod P, its low half by the low constant and its high
// half by the high one, added to the block n bits further on.
HARVANE_CARRYLESS_TARGET __m128i fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

}  // namespace

// The remainder of 128 bits of data times x^n is found by multiplying its
// halves by x^n mod P, carry-less: four blocks are folded 64 bytes ahead at
// a time, then into one, which is reduced to 64 bits, then to 32 (Barrett).
// The constants are those powers of x mod P, bit-reflected as the data is.
HARVANE_CARRYLESS_TARGET Folded foldCarryless(std::uint32_t c, const unsigned char* data, std::size_t size) {
  if (size < 64) return {c, 0};
  const unsigned char* const start = data;
  const unsigned char* const end = data + (size & ~std::size_t{15});
  __m128i x1 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x2 = load(data + 16), x3 = load(data + 32), x4 = load(data + 48);
  data += 64;
  const __m128i by512 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  for (; end - data >= 64; data += 64) {
    x1 = fold(x1, by512, load(data));
    x2 = fold(x2, by512, load(data + 16));
    x3 = fold(x3, by512, load(data + 32));
    x4 = fold(x4, by512, load(data + 48));
  }
  const __m128i by128 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  x1 = fold(x1, by128, x2);
  x1 = fold(x1, by128, x3);
  x1 = fold(x1, by128, x4);
  for (; data < end; data += 16) x1 = fold(x1, by128, load(data));
  // The last n bytes of fewer than 16 (12 of an entry's 140): the block and
  // those bytes are one block of 16 behind the first n bytes of the block,
  // which are folded onto it as any block 16 bytes ahead. The last 16 bytes
  // of the data are loaded whole, and all but the last n of them masked off.
  if (const std::size_t n = size % 16; n != 0) {
    const __m128i first = _mm_shuffle_epi8(x1, load(kShifts + n));
    const __m128i rest = _mm_shuffle_epi8(x1, load(kShifts + 16 + n));
    const __m128i last = _mm_and_si128(load(start + size - 16), load(kLastBytes + n));
    x1 = fold(first, by128, _mm_xor_si128(rest, last));
  }
  // 128 bits to 64, then to 32.
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, by128, 0x10));
  const __m128i by64 = _mm_set_epi64x(0, 0x0163cd6124);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), by64, 0x00));
  // Barrett: the quotient by mu, then the remainder by P.
  const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  __m128i q = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10), low32);
  x1 = _mm_xor_si128(x1, _mm_clmulepi64_si128(q, barrett, 0x00));
  return {static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1)), size};
}

#else

bool haveCarrylessFold() { return false; }
Folded foldCarryless(std::uint32_t c, const unsigned char*, std::size_t) { return {c, 0}; }

#endif

}  // namespace crc32_detail

std::uint32_t crc32(const unsigned char* data, std::size_t size) {
  std::uint32_t c = 0xFFFFFFFFu;
  if (size >= 64 && crc32_detail::haveCarrylessFold()) {
    const crc32_detail::Folded folded = crc32_detail::foldCarryless(c, data, size);
    c = folded.c;
    data += folded.taken;
    size -= folded.taken;
  }
  return crc32_detail::foldByTables(c, data, size) ^ 0xFFFFFFFFu;
}

}  // namespace harvane::record
