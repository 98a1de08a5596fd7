// The literal matcher, kept plain on purpose: the compiled set is tested
// against it, so it must be obviously right rather than fast.
#include "filter/ng_word.h"

#include <cstdint>

namespace vng {

namespace {

constexpr bool InRange(unsigned char e, unsigned char lo, unsigned char hi) {
  return e >= lo && e <= hi;
}

int HexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// White space as the C locale's isspace() has it.
bool IsCSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// An r falls through to the default and would be taken literally here, so MatchAt has to handle it
// before calling.
bool PatternByteAccepts(unsigned char p, unsigned char e) {
  switch (p) {
    case '?': return InRange(e, 0x30, 0x5A);
    case 'a': return InRange(e, 'A', 'Z');
    case 'c':
      // Starting the range at B leaves out A; H and Y are refused as well, so neither c nor v
      // accepts them.
      return InRange(e, 'B', 'Z') && e != 'E' && e != 'H' && e != 'I' && e != 'O' && e != 'U' &&
             e != 'Y';
    case 'g': return InRange(e, 'G', 'Z');
    case 'h': return InRange(e, '0', '9') || InRange(e, 'A', 'F');
    case 'n': return InRange(e, '0', '9');
    case 's': return e == 0x21 || e == 0x2D || e == 0x2E;
    case 'v': return e == 'A' || e == 'E' || e == 'I' || e == 'O' || e == 'U';
    // As pattern bytes c and n are classes, so 0xBA and 0xC5 are how a pattern asks for a
    // lowercase c or n in the entry.
    case 0xBA: return e == 0x63 || e == 0xBA;
    case 0xC5: return e == 0x6E || e == 0xC5;
    case 0xD1: return e == 0x6D || e == 0xD1;
    default: return e == p;
  }
}

// Stops at the first byte that is no hex digit: "10" gives 16, "-0x1" gives -1, and text without
// digits, empty included, gives 0.
std::int32_t ParseStartColumn(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i + 1 < text.size() && text[i] == '0' &&
      (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    i += 2;  // "0x" with no digit after it still reads as 0
  }
  // The magnitude saturates just past what a 32-bit long can take.
  constexpr std::uint64_t kCap = std::uint64_t{1} << 32;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int d = HexDigitValue(static_cast<unsigned char>(text[i]));
    if (d < 0) break;
    // The magnitude is at most 2^32 before this step, so the product stays near 2^36 and cannot
    // overflow, however many digits follow.
    magnitude = magnitude * 16 + static_cast<unsigned>(d);
    if (magnitude > kCap) magnitude = kCap;
  }
  if (negative) {
    return magnitude >= std::uint64_t{1} << 31 ? INT32_MIN
                                               : -static_cast<std::int32_t>(magnitude);
  }
  return magnitude > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(magnitude);
}

NgWord ParseNgWord(std::string_view line) {
  NgWord word;
  const std::size_t comma = line.find(',');
  if (comma == std::string_view::npos) {
    word.pattern = std::string(line);
    return word;
  }
  // An empty column text reads as 0, so ",AB" is tried at column 0 only, while "AB" may start at
  // any candidate column.
  const std::int32_t column = ParseStartColumn(line.substr(0, comma));
  if (column != -1) word.startColumn = column;
  word.pattern = std::string(line.substr(comma + 1));
  return word;
}

bool MatchAt(std::string_view entry, std::string_view pattern, std::int64_t s) {
  entry = entry.substr(0, entry.find('\0'));
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    // Kept in 64 bits so that a start column of INT32_MAX plus k cannot overflow.
    const std::int64_t column = s + static_cast<std::int64_t>(k);
    if (column < 0 || column >= static_cast<std::int64_t>(entry.size())) return false;
    const auto e = static_cast<unsigned char>(entry[static_cast<std::size_t>(column)]);
    const auto p = static_cast<unsigned char>(pattern[k]);
    if (e == '\n') return false;
    // r wants the byte before it repeated: nr takes 77 but not 78. Refusing k == 0 first means
    // column - 1 was already checked in the previous round.
    if (p == 'r') {
      if (k == 0 || e != static_cast<unsigned char>(entry[static_cast<std::size_t>(column - 1)])) {
        return false;
      }
    } else if (!PatternByteAccepts(p, e)) {
      return false;
    }
  }
  return true;
}

bool NgWordMatches(std::string_view entry, const NgWord& word) {
  if (word.startColumn) return MatchAt(entry, word.pattern, *word.startColumn);
  // Only the start is limited; the rest of the pattern may run past column 13 as far as the
  // entry's text goes.
  for (int s = 0; s < kCandidateColumns; ++s) {
    if (MatchAt(entry, word.pattern, s)) return true;
  }
  return false;
}

}  // namespace vng
