/*
 * Converts text between code page 437 and UTF-8, and checks, repairs, folds and measures UTF-8.
 * Two decoders serve different needs. sequenceAt is strict and decides what invalidUtf8At and
 * validUtf8 accept, while nextCodePoint checks only the shape of a sequence and feeds utf8ToCp437
 * and foldCase. Both loops over bad input advance one byte at a time, so a damaged sequence can't
 * swallow the character after it.
 */
#include "views/cp437.h"

#include <cstdint>
#include <optional>

namespace harvane::views {
namespace {

// Code points of the bytes 0x00 to 0x1F: the board shows them as these
// glyphs, and they must not reach a terminal as control characters.
constexpr std::uint16_t kLow[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Code points of the bytes 0x80 to 0xFF.
constexpr std::uint16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Writes one to three bytes, which is enough up to U+FFFF; the callers pass table entries, U+FFFD
// or folded letters, all below that. U+2302 becomes E2 8C 82.
void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The code point that starts at `i`, moving `i` past it; nothing for a byte
// that starts no whole UTF-8 sequence (then `i` moves one byte).
std::optional<std::uint32_t> nextCodePoint(std::string_view utf8, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(utf8[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  // A stray continuation byte, 0x80 to 0xBF, falls through to 1 and is then refused by the test n
  // > 1.
  const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::uint32_t cp = n == 4 ? lead & 0x07u : n == 3 ? lead & 0x0Fu : lead & 0x1Fu;
  bool whole = n > 1 && i + n <= utf8.size();
  for (std::size_t k = 1; whole && k < n; ++k) {
    const auto c = static_cast<unsigned char>(utf8[i + k]);
    whole = (c & 0xC0) == 0x80;
    cp = cp << 6 | (c & 0x3Fu);
  }
  // After a failure only the lead is skipped, and the bytes behind it are tried again: E2 95
  // followed by 'A' yields nothing twice, then 'A'.
  i += whole ? n : 1;
  if (!whole) return std::nullopt;
  return cp;
}

// The byte of code page 437 that shows a code point, or 0 for none.
unsigned char byteOf(std::uint32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<unsigned char>(cp);
  if (cp == 0x2302) return 0x7F;
  // Starts at 1 because a result of 0 means that no byte was found. Control characters match no
  // entry, so they end up as none too.
  for (unsigned b = 1; b < 32; ++b) {
    if (kLow[b] == cp) return static_cast<unsigned char>(b);
  }
  for (unsigned b = 0; b < 128; ++b) {
    if (kHigh[b] == cp) return static_cast<unsigned char>(0x80 + b);
  }
  return 0;
}

// The length of the well-formed UTF-8 sequence at `i` (RFC 3629's table of
// the bytes each lead byte may be followed by), or 0 for none.
std::size_t sequenceAt(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // C0 and C1 could begin only overlong forms, and leads from F5 up lie beyond U+10FFFF, so they
  // get 0 like a stray continuation byte.
  const std::size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  // The second byte's bounds keep out overlong forms, surrogates and what
  // lies beyond U+10FFFF.
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  // The length test has to stand before byte(1), which would otherwise read past the end of a text
  // cut short. ED A0 80 fails here, as A0 is above the 9F allowed after ED.
  if (n == 0 || i + n > text.size() || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
  }
  return n;
}

}  // namespace

std::optional<std::size_t> invalidUtf8At(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sequenceAt(text, i);
    if (n == 0) return i;
    i += n;
  }
  return std::nullopt;
}

std::string validUtf8(std::string_view text) {
  if (!invalidUtf8At(text)) return std::string(text);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sequenceAt(text, i);
    if (n == 0) {
      // Each refused byte gets its own U+FFFD, so a three-byte surrogate becomes three of them.
      appendUtf8(out, 0xFFFD);
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative; unconverted, they would pass the
    // first test and index kLow out of bounds.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      appendUtf8(out, kLow[byte]);
    } else if (byte == 0x7F) {
      appendUtf8(out, 0x2302);  // ⌂
    } else if (byte < 0x80) {
      out.push_back(c);
    } else {
      appendUtf8(out, kHigh[byte - 0x80]);
    }
  }
  return out;
}

std::string utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::optional<std::uint32_t> cp = nextCodePoint(utf8, i);
    const unsigned char b = cp ? byteOf(*cp) : 0;
    // One byte comes out for each character or bad byte read, so the result is never longer than
    // the input and the reserved space suffices.
    out.push_back(b != 0 ? static_cast<char>(b) : '?');
  }
  return out;
}

std::string foldCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t from = i;
    const std::optional<std::uint32_t> cp = nextCodePoint(utf8, i);
    if (!cp) {
      // Bytes that don't decode are copied as they are, so names that differ only in them stay
      // different.
      out.append(utf8.substr(from, i - from));
      continue;
    }
    const std::uint32_t c = *cp;
    // U+00D7 is the multiplication sign, and adding 0x20 would turn it into the division sign
    // U+00F7.
    const bool latin = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    // U+03A2 is unassigned; shifted, it would become the final sigma U+03C2.
    const bool greek = c >= 0x391 && c <= 0x3A9 && c != 0x3A2;
    if (latin || greek) {
      appendUtf8(out, c + 0x20);
    } else {
      out.append(utf8.substr(from, i - from));
    }
  }
  return out;
}

std::size_t displayWidth(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) {
    // Counts the bytes that aren't continuation bytes, one per character in valid UTF-8: "Möller"
    // is 7 bytes and 6 columns.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace harvane::views
