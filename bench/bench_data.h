// Deterministic workloads for the benchmarks: passwords and NG-word sets from
// a seed, and the same words as regular expressions for the peers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vng::bench {

// The letters of the generated passwords: capitals (as the NG words are
// written), each one a small letter at even odds, or all small.
enum class Letters { kCapital, kMixed, kSmall };
bool ParseLetters(const std::string& name, Letters& letters);

// count lines of 14 characters (digits, letters, some ! - .), CR LF.
void WritePasswords(const std::filesystem::path& path, std::uint64_t count, std::uint64_t seed,
                    Letters letters = Letters::kCapital);

// Kinds of NG-word set. kMix: literal words of 3 to 6 letters, class runs
// (nnnn, vvv, hhhhhh, ?s?), words with a start column (0,AB  D,Z  a,ABC) and
// r words (arr), about 65/12/13/10 %. The others lean on one kind each: plain
// words (with digit look-alike spellings, as real lists have them), words
// with class codes, words with a start column, r words. kDrawn is made a
// different way: pieces cut out of a password list of its own, some bytes
// turned into class codes, some given a start column. kDictionary is not
// made by us at all: words of 4 to 8 letters from the system's English word
// list (kWordList), upper-cased, in a seeded order, each followed by its
// spellings with digits for look-alike letters, as public blocklists have
// them.
enum class Shape { kMix, kLiteral, kClass, kStartColumn, kRepeat, kDrawn, kDictionary };
inline constexpr Shape kShapes[] = {Shape::kMix,    Shape::kLiteral, Shape::kClass,     Shape::kStartColumn,
                                    Shape::kRepeat, Shape::kDrawn,   Shape::kDictionary};
inline constexpr const char* kWordList = "/usr/share/dict/words";
const char* ShapeName(Shape shape);
bool ParseShape(const std::string& name, Shape& shape);

// Distinct NG-word lines of one shape. The first n lines of a longer list
// are the list of n. kDictionary throws std::runtime_error when the word
// list cannot be read or holds too few words.
std::vector<std::string> MakeNgWords(std::size_t count, std::uint64_t seed, Shape shape = Shape::kMix);

// The word as an extended regular expression for a 14-character line: an
// unanchored word is the plain expression, start column C is ^.{C} before
// it; r becomes an alternation over the bytes its base accepts. Empty when
// the word cannot be written so (it then never matches, or the expansion is
// too large).
std::string ToRegex(const std::string& line);

}  // namespace vng::bench
