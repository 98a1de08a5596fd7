// One NG word and the literal matcher. This matcher is the reference: the
// compiled set (ng_word_set.h) must give exactly its answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vng {

inline constexpr std::size_t kMaxNgWordBytes = 15;
inline constexpr int kCandidateColumns = 14;  // columns 0..13, the ruler's

struct NgWord {
  // None: any of the columns 0..13. A parsed -1 reads as none (ParseNgWord);
  // any value held is that one column, so a negative one never matches.
  std::optional<std::int32_t> startColumn;
  std::string pattern;

  friend bool operator==(const NgWord&, const NgWord&) = default;
};

// The start-column text read as base 16 by the C library's string-to-long
// rules with a 32-bit long (as on 64-bit Windows), clamped to its range.
std::int32_t ParseStartColumn(std::string_view text);

// "C,PATTERN" or "PATTERN"; later commas are pattern bytes.
NgWord ParseNgWord(std::string_view line);

// Whether pattern byte p accepts entry byte e, for every p but r (which
// depends on the byte before). The one place the classes are defined.
bool PatternByteAccepts(unsigned char p, unsigned char e);

// entry: the stored text up to its first NUL. s may be any column.
bool MatchAt(std::string_view entry, std::string_view pattern, std::int64_t s);
bool NgWordMatches(std::string_view entry, const NgWord& word);

}  // namespace vng
