// Deterministic workloads for the benchmarks: passwords and NG-word sets from
// a seed, and the same words as regular expressions for the peers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vng::bench {

// count lines of 14 characters (digits, uppercase letters, some ! - .), CR LF.
void WritePasswords(const std::filesystem::path& path, std::uint64_t count, std::uint64_t seed);

// Distinct NG-word lines: literal words of 3 to 6 letters, class runs
// (nnnn, vvv, hhhhhh, ?s?), words with a start column (0,AB  D,Z  a,ABC) and
// r words (arr). The first n lines of a longer list are the list of n.
std::vector<std::string> MakeNgWords(std::size_t count, std::uint64_t seed);

// The word as an extended regular expression for a 14-character line: an
// unanchored word is the plain expression, start column C is ^.{C} before
// it; r becomes an alternation over the bytes its base accepts. Empty when
// the word cannot be written so (it then never matches, or the expansion is
// too large).
std::string ToRegex(const std::string& line);

}  // namespace vng::bench
