/*
 * Makes test data from a seed: password files of 14-byte lines, and lists of NG words in several
 * mixes of literals, class codes, start columns and repeats. Random choices go through Rng, so one
 * draw more or less changes what follows it for the same seed. MakeNgWords picks a word maker by
 * shape and keeps the words that are new; makers that use many class codes redraw a word when
 * MatchChance puts its hits too high. ToRegex turns an NG word into a regular expression, asking
 * the matcher itself which bytes each pattern byte accepts.
 */
#include "bench/bench_data.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>

#include "filter/ng_word.h"

namespace vng::bench {

namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char kDigits[] = "0123456789";
constexpr char kAlnum[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Capitals sit at 10 to 15 and small letters at 16 to 21, so column + 6 gives the small form: 12
// is C, 18 is c.
constexpr char kHex[] = "0123456789ABCDEFabcdef";

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t Next() {  // splitmix64: the same stream on every platform
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be 0, as it is the divisor.
  unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }
  // For a string literal N counts the closing null, and N - 1 keeps that from being picked.
  template <std::size_t N>
  char Pick(const char (&chars)[N]) { return chars[Below(N - 1)]; }

 private:
  std::uint64_t state_;
};

// Draws capitals and digits only, so the result never holds one of the small-letter class codes or
// an r.
std::string Literal(Rng& rng, unsigned length) {
  std::string s;
  for (unsigned i = 0; i < length; ++i) s += rng.Below(100) < 85 ? rng.Pick(kLetters) : rng.Pick(kDigits);
  return s;
}

std::string ClassRun(Rng& rng) {
  // Runs rare enough to stand alone, and broad ones that come with literals.
  static const char* const kNarrow[] = {"nnnnn", "nnnnnn", "nnnnnnn", "vvvv", "hhhhhhh", "hhhhhhhh"};
  static const char* const kBroad[] = {"vvv", "?s?", "asa", "nsn", "cvcvc", "gggg", "hhhh"};
  // One word in four is a narrow run by itself; a broad run gets two literal bytes around, before
  // or after it, which cut its matches sharply.
  if (rng.Below(4) == 0) return kNarrow[rng.Below(std::size(kNarrow))];
  const std::string run = kBroad[rng.Below(std::size(kBroad))];
  switch (rng.Below(3)) {
    case 0: return Literal(rng, 1) + run + Literal(rng, 1);
    case 1: return Literal(rng, 2) + run;
    default: return run + Literal(rng, 2);
  }
}

std::string Anchored(Rng& rng) {
  const unsigned length = rng.Below(128) == 0 ? 1 : 2 + rng.Below(3);
  // Stops at 14 - length, so the pattern still fits in a 14-byte password: length 4 gives columns
  // 0 to 10.
  const unsigned column = rng.Below(15 - length);
  const std::string text(1, column < 10 || rng.Below(2) ? kHex[column] : kHex[column + 6]);
  return text + "," + Literal(rng, length);
}

std::string RepeatWord(Rng& rng) {
  // The r stands behind another byte in every form here, because it repeats what that byte took;
  // ToRegex has no answer for a leading r.
  static const char* const kForms[] = {"arr", "arrr", "nrr", "nrrr", "?rr"};
  switch (rng.Below(4)) {
    case 0: return kForms[rng.Below(std::size(kForms))] + Literal(rng, 1);
    case 1: return Literal(rng, 1) + kForms[rng.Below(std::size(kForms))];
    case 2: return Literal(rng, 2) + "r";
    default: return Literal(rng, 1) + "r" + Literal(rng, 1);
  }
}

// Bytes a non-r pattern byte accepts, in the matcher's own terms.
std::string Accepted(unsigned char p) {
  std::string out;
  // Byte 0 and the line feed are left out, so neither gets into a regular expression.
  for (unsigned e = 1; e < 256; ++e) {
    const char entry[2] = {static_cast<char>(e), '\0'};
    const char pattern[2] = {static_cast<char>(p), '\0'};
    if (e != '\n' && MatchAt(std::string_view(entry, 1), std::string_view(pattern, 1), 0)) out += static_cast<char>(e);
  }
  return out;
}

std::string Escaped(char c) {
  static const std::string kSpecial = ".[]()*+?{}|^$\\";
  if (kSpecial.find(c) != std::string::npos) return std::string("\\") + c;
  return std::string(1, c);
}

std::string Bracket(const std::string& bytes) {
  // Expects at least one byte; ToRegex returns before calling this with none.
  if (bytes.size() == 1) return Escaped(bytes[0]);
  std::string inside;
  bool dash = false;
  for (char c : bytes) {
    if (c == '-') dash = true;
    else inside += c;
  }
  // At the end of a bracket a dash stands for itself; between two bytes it would mean a range.
  if (dash) inside += '-';
  return "[" + inside + "]";
}

}  // namespace

// An unknown name returns false and leaves letters as it was.
bool ParseLetters(const std::string& name, Letters& letters) {
  if (name == "capital") letters = Letters::kCapital;
  else if (name == "mixed") letters = Letters::kMixed;
  else if (name == "small") letters = Letters::kSmall;
  else return false;
  return true;
}

void WritePasswords(const std::filesystem::path& path, std::uint64_t count, std::uint64_t seed, Letters letters) {
  // Binary mode keeps the CR LF pairs as written on every platform; a file already there is
  // replaced.
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path.string());
  Rng rng(seed);
  // The case drawn apart from the rest, so every kind has the same passwords
  // but for it.
  Rng caseRng(seed ^ 0x5DEECE66Dull);
  std::string buffer;
  buffer.reserve(1 << 20);
  for (std::uint64_t i = 0; i < count; ++i) {
    for (int c = 0; c < 14; ++c) {
      const unsigned r = rng.Below(100);
      char b = r < 3 ? "!-."[rng.Below(3)] : rng.Pick(kAlnum);
      // In the mixed kind caseRng is drawn for each byte, digits and signs too, so the case
      // choices stay in step with the byte's place in the file.
      const bool small = letters == Letters::kSmall || (letters == Letters::kMixed && caseRng.Below(2) == 0);
      if (small && b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      buffer += b;
    }
    buffer += "\r\n";
    // Entries are 16 bytes with their line end, so this is met at exactly 65534 of them, 1048544
    // bytes, and the buffer never outgrows its reserve.
    if (buffer.size() >= (1 << 20) - 32) {
      std::fwrite(buffer.data(), 1, buffer.size(), f);
      buffer.clear();
    }
  }
  std::fwrite(buffer.data(), 1, buffer.size(), f);
  if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path.string());
}

namespace {

// How often a pattern byte accepts a byte of the generated passwords, for
// keeping class words from deleting nearly everything.
double Chance(unsigned char p) {
  // Follows the mix WritePasswords draws: 97 bytes in 100 come from 36 letters and digits, so a
  // literal is 0.97 / 36 = 0.027 and any letter 0.97 * 26 / 36 = 0.70. Change that mix and these
  // numbers must change too.
  switch (p) {
    case '?': return 0.97;
    case 'a': return 0.70;
    case 'c': case 'g': return 0.54;
    case 'h': return 0.43;
    case 'n': return 0.27;
    case 'v': return 0.135;
    case 's': return 0.03;
    case 'r': return 0.03;
    default: return 0.027;
  }
}

// Multiplies the chances of the pattern's bytes; without a start column it counts 14 places to
// start, a little too many for longer patterns. ABn gives 0.027 * 0.027 * 0.27 * 14 = 0.0028, but
// 3,ABn only 0.0002. It is an estimate and can pass 1.
double MatchChance(const std::string& line) {
  const std::size_t comma = line.find(',');
  const std::string pattern = comma == std::string::npos ? line : line.substr(comma + 1);
  double p = 1;
  for (char c : pattern) p *= Chance(static_cast<unsigned char>(c));
  return comma == std::string::npos ? p * 14 : p;
}

// A word of letters, sometimes spelt with digits that look like them.
std::string PlainWord(Rng& rng, unsigned length) {
  std::string s;
  for (unsigned i = 0; i < length; ++i) s += rng.Below(100) < 92 ? rng.Pick(kLetters) : rng.Pick(kDigits);
  if (rng.Below(3) == 0) {
    static const std::string kFrom = "OIEASTBG", kTo = "01345786";
    for (char& c : s) {
      const std::size_t at = kFrom.find(c);
      if (at != std::string::npos && rng.Below(2) == 0) c = kTo[at];
    }
  }
  return s;
}

// Positions mostly class codes, the rest literal, 3 to 7 long.
std::string ClassWord(Rng& rng) {
  // A code written more often is drawn more often: n has 3 chances in 17, s has 1.
  static const char kCodes[] = "nnnaacccvvvhhgg?s";
  for (;;) {
    const unsigned length = 3 + rng.Below(5);
    std::string s;
    unsigned classes = 0;
    for (unsigned i = 0; i < length; ++i) {
      if (rng.Below(100) < 55) {
        s += rng.Pick(kCodes);
        ++classes;
      } else {
        s += rng.Below(100) < 80 ? rng.Pick(kLetters) : rng.Pick(kDigits);
      }
    }
    // A word without a class code, or one expected to hit too much, is thrown away whole: ABn at
    // 0.0028 is refused, ABCn at 0.00007 is kept.
    if (classes > 0 && MatchChance(s) < 0.0015) return s;
  }
}

std::string AnchoredWord(Rng& rng) {
  // One byte at a fixed column hits about one password in 37, so such words are held to 1 in 256;
  // beyond lengths 1 and 2 the range is 3 to 6.
  const unsigned length = rng.Below(256) == 0 ? 1 : rng.Below(8) == 0 ? 2 : 3 + rng.Below(4);
  const unsigned column = rng.Below(15 - length);
  std::string text(1, column < 10 || rng.Below(2) ? kHex[column] : kHex[column + 6]);
  std::string pattern = Literal(rng, length);
  if (length > 2 && rng.Below(5) == 0) pattern[rng.Below(length)] = "nacv"[rng.Below(4)];
  return text + "," + pattern;
}

// Here too r follows a byte it can repeat: ABrrC asks for A, three B and C.
std::string MoreRepeats(Rng& rng) {
  static const char* const kForms[] = {"arr", "crr", "nrr", "arrr", "nrrr", "hrr", "vrr", "grrr"};
  switch (rng.Below(5)) {
    case 0: return kForms[rng.Below(std::size(kForms))] + Literal(rng, 1 + rng.Below(2));
    case 1: return Literal(rng, 1 + rng.Below(2)) + kForms[rng.Below(std::size(kForms))];
    case 2: return Literal(rng, 2 + rng.Below(2)) + "r";
    case 3: return Literal(rng, 1) + "r" + Literal(rng, 1 + rng.Below(3));
    default: return Literal(rng, 2) + "rr" + Literal(rng, 1);
  }
}

std::string MixWord(Rng& rng) {
  const unsigned kind = rng.Below(100);
  if (kind < 65) return Literal(rng, 3 + rng.Below(4));
  if (kind < 77) return ClassRun(rng);
  if (kind < 90) return Anchored(rng);
  return RepeatWord(rng);
}

std::string ShapedWord(Rng& rng, Shape shape) {
  // Drawn for every shape, even kMix, which draws its own kind again in MixWord; moving it into
  // the cases would change the kMix words of a given seed.
  const unsigned kind = rng.Below(100);
  switch (shape) {
    case Shape::kMix: return MixWord(rng);
    case Shape::kLiteral:
      if (kind < 86) return PlainWord(rng, 3 + rng.Below(6));
      if (kind < 92) return ClassWord(rng);
      if (kind < 97) return AnchoredWord(rng);
      return MoreRepeats(rng);
    case Shape::kClass:
      if (kind < 70) return ClassWord(rng);
      if (kind < 80) return ClassRun(rng);
      if (kind < 92) return Literal(rng, 3 + rng.Below(4));
      return AnchoredWord(rng);
    case Shape::kStartColumn:
      if (kind < 65) return AnchoredWord(rng);
      if (kind < 95) return Literal(rng, 3 + rng.Below(4));
      return ClassWord(rng);
    case Shape::kRepeat:
      if (kind < 55) return MoreRepeats(rng);
      if (kind < 90) return Literal(rng, 3 + rng.Below(4));
      return ClassWord(rng);
    case Shape::kDrawn:
    // MakeNgWords sends these two shapes elsewhere. The empty word returned for them would be new
    // only once, and its loop would then never end.
    case Shape::kDictionary: break;
  }
  return {};
}

// Pieces of passwords from a generator of its own (more letters, fewer
// signs), 3 to 8 bytes, some bytes turned into a class code that accepts
// them, a fifth kept at the column they were cut from.
std::string DrawnWord(Rng& rng) {
  // Repeated characters weigh the draw: of 71 places 52 are letters, 16 digits and 3 signs.
  static constexpr char kPool[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789012345-.!";
  for (;;) {
    char entry[14];
    for (char& c : entry) c = rng.Pick(kPool);
    // Two draws added give 3 to 8, with the middle lengths more likely than the ends.
    const unsigned length = 3 + rng.Below(3) + rng.Below(4);
    const unsigned from = rng.Below(15 - length);
    std::string piece(entry + from, length);
    for (std::size_t k = 0; k < piece.size(); ++k) {
      const char c = piece[k];
      // The byte before may already be changed, and then it no longer equals c. So AAA can become
      // ArA but never Arr.
      if (k > 0 && c == piece[k - 1] && rng.Below(2) == 0) {
        piece[k] = 'r';
      } else if (rng.Below(100) < 22) {
        if (c >= '0' && c <= '9') piece[k] = "nh?"[rng.Below(3)];
        else if (c >= 'A' && c <= 'Z') piece[k] = std::string("AEIOU").find(c) != std::string::npos ? 'v' : "acg"[rng.Below(3)];
        else piece[k] = 's';
      }
    }
    if (piece[0] == 'r') continue;
    std::string line = rng.Below(5) == 0 ? std::string(1, kHex[from]) + "," + piece : piece;
    if (MatchChance(line) < 0.002) return line;
  }
}

// The word list's words of 4 to 8 small letters, shuffled by rng, each
// upper-cased and followed by its look-alike spellings: one letter at a
// time for the first three that have one, then all of them at once.
std::vector<std::string> DictionaryWords(std::size_t count, Rng& rng) {
  std::ifstream in(kWordList);
  if (!in) throw std::runtime_error(std::string("cannot read the word list ") + kWordList);
  std::vector<std::string> base;
  for (std::string line; std::getline(in, line);) {
    // Lines with capitals, apostrophes or a trailing CR fail this test and are skipped.
    bool plain = line.size() >= 4 && line.size() <= 8;
    for (const char c : line) plain = plain && c >= 'a' && c <= 'z';
    if (plain) base.push_back(line);
  }
  // Shuffles from the back; Below(k) may pick the last place itself, so a word can also stay where
  // it is.
  for (std::size_t k = base.size(); k > 1; --k) std::swap(base[k - 1], base[rng.Below(static_cast<unsigned>(k))]);
  const auto lookAlike = [](char c) -> char {
    switch (c) {
      case 'A': return '4';
      case 'E': return '3';
      case 'I': return '1';
      case 'O': return '0';
      case 'S': return '5';
      default: return 0;
    }
  };
  std::vector<std::string> words;
  std::set<std::string> seen;
  // Skips words already listed and, once count is reached, all others, so callers need no check of
  // their own.
  const auto add = [&](const std::string& w) {
    if (words.size() < count && seen.insert(w).second) words.push_back(w);
  };
  for (std::size_t b = 0; b < base.size() && words.size() < count; ++b) {
    std::string word = base[b];
    for (char& c : word) c = static_cast<char>(c - 'a' + 'A');
    add(word);
    std::string all = word;
    int variants = 0;
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (const char d = lookAlike(word[k])) {
        all[k] = d;
        // Counts past 3 on purpose of the test below, while all still takes every letter. CASE
        // gives C4SE, CA5E, CAS3 and then C453.
        if (variants++ < 3) {
          std::string one = word;
          one[k] = d;
          add(one);
        }
      }
    }
    // With a single look-alike letter, all is the spelling just added.
    if (variants > 1) add(all);
  }
  if (words.size() < count) throw std::runtime_error(std::string("too few words in ") + kWordList);
  return words;
}

}  // namespace

const char* ShapeName(Shape shape) {
  switch (shape) {
    case Shape::kMix: return "mix";
    case Shape::kLiteral: return "literal";
    case Shape::kClass: return "class";
    case Shape::kStartColumn: return "start-column";
    case Shape::kRepeat: return "r";
    case Shape::kDrawn: return "drawn";
    case Shape::kDictionary: return "dictionary";
  }
  return "?";
}

// Reads back what ShapeName writes, for the shapes in kShapes; an unknown name leaves shape
// untouched.
bool ParseShape(const std::string& name, Shape& shape) {
  for (Shape s : kShapes) {
    if (name == ShapeName(s)) {
      shape = s;
      return true;
    }
  }
  return false;
}

std::vector<std::string> MakeNgWords(std::size_t count, std::uint64_t seed, Shape shape) {
  Rng rng(seed);
  if (shape == Shape::kDictionary) return DictionaryWords(count, rng);
  std::vector<std::string> words;
  std::set<std::string> seen;
  // Runs until count different words are found, so count must stay below what the shape can
  // produce. Words keep the order they were drawn in: with the same seed and shape, a shorter list
  // is the start of a longer one.
  while (words.size() < count) {
    std::string word = shape == Shape::kDrawn ? DrawnWord(rng) : ShapedWord(rng, shape);
    if (seen.insert(word).second) words.push_back(std::move(word));
  }
  return words;
}

// Returns an empty string when the word has no such form: a leading r, a column outside 0 to 14,
// or a byte that accepts nothing. An empty pattern gives ^, which matches every line. If A and B
// accept only themselves, 3,ABr becomes ^.{3}A(BB).
std::string ToRegex(const std::string& line) {
  const NgWord word = ParseNgWord(line);
  const std::string& p = word.pattern;
  if (p.empty()) return "^";
  if (p[0] == 'r') return {};
  std::string out;
  if (word.startColumn) {
    const std::int32_t c = *word.startColumn;
    if (c < 0 || c > 14) return {};
    out = c == 0 ? "^" : "^.{" + std::to_string(c) + "}";
  }
  for (std::size_t k = 0; k < p.size();) {
    const std::string bytes = Accepted(static_cast<unsigned char>(p[k]));
    if (bytes.empty()) return {};
    // Counts the r bytes right behind the base at k; they are written out together with it.
    std::size_t repeats = 0;
    while (k + 1 + repeats < p.size() && p[k + 1 + repeats] == 'r') ++repeats;
    if (repeats == 0) {
      out += Bracket(bytes);
    } else {
      // r repeats whichever byte its base took: one branch per byte.
      std::string group = "(";
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) group += '|';
        for (std::size_t j = 0; j <= repeats; ++j) group += Escaped(bytes[i]);
      }
      out += group + ")";
    }
    // Steps over the base and its r bytes, so Accepted is never asked about an r.
    k += 1 + repeats;
  }
  return out;
}

}  // namespace vng::bench
