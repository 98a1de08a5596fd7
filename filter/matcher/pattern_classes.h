// The pattern codes the compiled set tests as one bit each. Every code's
// meaning comes from PatternByteAccepts; this table only says which codes
// are tested as a class bit. The other codes (s, the katakana, and every
// literal, also with its look-alikes) accept at most three bytes and are
// compared as literal bytes.
#pragma once

#include <array>
#include <cstdint>

namespace vng::matcher {

struct PatternClass {
  unsigned char code;
  std::uint8_t bit;
};

inline constexpr PatternClass kPatternClasses[] = {
    {'?', 1u << 0}, {'a', 1u << 1}, {'c', 1u << 2}, {'g', 1u << 3},
    {'h', 1u << 4}, {'n', 1u << 5}, {'v', 1u << 6},
};
// Beside the classes: the column holds the same byte as the one before it.
inline constexpr std::uint8_t kRepeatBit = 1u << 7;
// A position accepting more bytes than this must be one of the classes.
inline constexpr int kMaxLiteralBytes = 3;

// The class bit of a code, 0 when the code is not in the table.
constexpr std::uint8_t ClassBitOf(unsigned char code) {
  for (const PatternClass& c : kPatternClasses) {
    if (c.code == code) return c.bit;
  }
  return 0;
}

// The class bits of every byte, from PatternByteAccepts (LF and NUL have none).
const std::array<std::uint8_t, 256>& ClassBitsOfBytes();

}  // namespace vng::matcher
